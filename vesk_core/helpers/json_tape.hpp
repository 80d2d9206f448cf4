#pragma once
// An outside answer's parsed tape (simdjson's DOM) for readers that decode it straight
// into their records, and the Json of one of its elements for the parts they hand on to
// the tree road. simdjson's header is large: only the sources that read tapes include
// this one, in units of their own with simdjson's flags (see the CMake lists).
#include <simdjson.h>

#include <functional>
#include <string_view>

#include "vesk_core/helpers/json_types.hpp"

namespace vesk_core::helpers {

// Thrown by a tape reader for anything it leaves to the tree road; read_tape catches it.
struct LeftToTheTree {};

// Runs `read` over the tape of `text` and returns true. Returns false when the text is
// one the tape reads otherwise than Json::parse (see read_json_text: invalid text, "-0",
// numbers past 64 bits, more than 1,024 levels) or when `read` throws LeftToTheTree; the
// caller then reads the text as a tree.
bool read_tape(std::string_view text, const std::function<void(simdjson::dom::element)>& read);

// The value Json::parse gives for the element's text.
Json json_of_element(simdjson::dom::element element);

}  // namespace vesk_core::helpers
