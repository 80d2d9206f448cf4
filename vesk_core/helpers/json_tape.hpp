#pragma once
// An outside answer's parsed tape (simdjson's DOM) for readers that decode it straight
// into their records, and the Json of one of its elements for the parts they hand on to
// the tree road. simdjson's header is large: only the sources that read tapes include
// this one, in units of their own with simdjson's flags (see the CMake lists).
#include <simdjson.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"

namespace vesk_core::helpers {

// Thrown by a tape reader for anything it leaves to the tree road; read_tape catches it.
struct LeftToTheTree {};

// Runs `read` over the tape of `text` and returns true. Returns false when the text is
// one the tape reads otherwise than Json::parse (see read_json_text: invalid text, "-0",
// numbers past 64 bits, more than 1,024 levels) or when `read` throws LeftToTheTree; the
// caller then reads the text as a tree, through read_json_text, whose UnreadableJson
// names the fault of a text neither road reads. Throws UnreadableJson kTooLarge when the
// text's tree would pass max_answer_tree_bytes(), or what `read` makes of it does
// (tape::charge).
bool read_tape(std::string_view text, const std::function<void(simdjson::dom::element)>& read);

// The value Json::parse gives for the element's text.
Json json_of_element(simdjson::dom::element element);

// A member of an object on the tape: nothing when it is missing.
using TapeMember = std::optional<simdjson::dom::element>;

// The values as the model layer reads them when their JSON type is the exact one; any
// other type (a lax form such as "5" for a number) throws LeftToTheTree.
namespace tape {

[[noreturn]] void leave_to_the_tree();

// Charges what a reader makes of the tape read_tape reads now (a record's own bytes, a
// list's buffer, a text's characters) against max_answer_tree_bytes(); throws UnreadableJson
// kTooLarge past it. Outside read_tape nothing is counted.
void charge(std::size_t bytes);
// `out` given room for `count` more items, charged first: what a list of the answer's
// length takes is known before it is allocated.
template <class T>
void reserve(std::vector<T>& out, std::size_t count) {
    charge(count * sizeof(T));
    out.reserve(out.size() + count);
}

bool is_type(const TapeMember& value, simdjson::dom::element_type type);
bool is_null(const TapeMember& value);
// null, false, 0, "", [] and {}.
bool is_empty(const TapeMember& value);

// The object or list of an element of that type, by value: a range-for over the result's
// own value would outlive the result.
simdjson::dom::object object_of(simdjson::dom::element element);
simdjson::dom::array array_of(simdjson::dom::element element);

// The member `key` of an object: nothing when it is missing or `node` is no object, else
// the value of the key's last occurrence (a repeated key's last value wins, as in Json).
TapeMember member_of(const TapeMember& node, std::string_view key);

std::string text(const TapeMember& value);
std::optional<std::string> optional_text(const TapeMember& value);
// A whole number that fits 64 signed bits.
std::int64_t integer(const TapeMember& value);
std::optional<std::int64_t> optional_integer(const TapeMember& value);
bool boolean(const TapeMember& value);
std::optional<bool> optional_boolean(const TapeMember& value);
// Any number, as a double (Json's integers read as numbers too).
double number(const TapeMember& value);
std::optional<double> optional_number(const TapeMember& value);

}  // namespace tape

}  // namespace vesk_core::helpers
