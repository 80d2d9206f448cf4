#pragma once
// Reads an outside service's answer into vesk_core::Json faster than Json::parse.
//
// The text is parsed by simdjson (structure found with SIMD instructions, strings
// unescaped in bulk) and the tree is built from its tape in one walk, with every object
// and list made at its final size and every text moved in once. The result is the one
// Json::parse gives: members in their order, a repeated key's last value at the first
// key's place, non-negative integers unsigned and negative ones signed, the same doubles.
// Whatever simdjson refuses or reads differently from Json::parse (invalid text, numbers
// beyond 64 bits or out of a double's range, "-0", more than 1,024 levels) is read by
// Json::parse instead, so its errors (Json::parse_error, and Json::out_of_range for a
// number past a double's range) stay the errors, with their texts.
#include <string_view>

#include "vesk_core/helpers/json_types.hpp"

namespace vesk_core::helpers {

Json read_json_text(std::string_view text);

}  // namespace vesk_core::helpers
