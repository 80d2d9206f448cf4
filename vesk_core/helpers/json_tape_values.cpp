#include <limits>

#include "vesk_core/helpers/json_tape.hpp"
#include "vesk_core/helpers/json_tree_cost.hpp"

namespace vesk_core::helpers::tape {

namespace dom = simdjson::dom;
using Type = dom::element_type;

void leave_to_the_tree() { throw LeftToTheTree{}; }

bool is_type(const TapeMember& value, Type type) { return value && value->type() == type; }

bool is_null(const TapeMember& value) { return !value || value->type() == Type::NULL_VALUE; }

dom::object object_of(dom::element element) { return element.get_object().value_unsafe(); }
dom::array array_of(dom::element element) { return element.get_array().value_unsafe(); }

TapeMember member_of(const TapeMember& node, std::string_view key) {
    TapeMember found;
    if (!is_type(node, Type::OBJECT)) return found;
    for (const dom::key_value_pair member : object_of(*node)) {
        if (member.key == key) found = member.value;
    }
    return found;
}

bool is_empty(const TapeMember& value) {
    if (!value) return true;
    switch (value->type()) {
        case Type::NULL_VALUE: return true;
        case Type::BOOL: return !value->get_bool().value_unsafe();
        case Type::INT64: return value->get_int64().value_unsafe() == 0;
        case Type::UINT64: return value->get_uint64().value_unsafe() == 0;
        case Type::DOUBLE: return value->get_double().value_unsafe() == 0;
        case Type::STRING: return value->get_string().value_unsafe().empty();
        case Type::ARRAY: return array_of(*value).size() == 0;
        case Type::OBJECT: return object_of(*value).size() == 0;
    }
    return false;
}

std::string text(const TapeMember& value) {
    if (!is_type(value, Type::STRING)) leave_to_the_tree();
    const std::string_view characters = value->get_string().value_unsafe();
    charge(tree_cost::text_bytes(characters.size()));
    return std::string(characters);
}

std::optional<std::string> optional_text(const TapeMember& value) {
    if (is_null(value)) return std::nullopt;
    return text(value);
}

std::int64_t integer(const TapeMember& value) {
    if (is_type(value, Type::INT64)) return value->get_int64().value_unsafe();
    if (is_type(value, Type::UINT64)) {
        const std::uint64_t whole = value->get_uint64().value_unsafe();
        if (whole <= std::uint64_t(std::numeric_limits<std::int64_t>::max())) return std::int64_t(whole);
    }
    leave_to_the_tree();
}

std::optional<std::int64_t> optional_integer(const TapeMember& value) {
    if (is_null(value)) return std::nullopt;
    return integer(value);
}

bool boolean(const TapeMember& value) {
    if (!is_type(value, Type::BOOL)) leave_to_the_tree();
    return value->get_bool().value_unsafe();
}

std::optional<bool> optional_boolean(const TapeMember& value) {
    if (is_null(value)) return std::nullopt;
    return boolean(value);
}

double number(const TapeMember& value) {
    if (is_type(value, Type::INT64)) return double(value->get_int64().value_unsafe());
    if (is_type(value, Type::UINT64)) return double(value->get_uint64().value_unsafe());
    if (is_type(value, Type::DOUBLE)) return value->get_double().value_unsafe();
    leave_to_the_tree();
}

std::optional<double> optional_number(const TapeMember& value) {
    if (is_null(value)) return std::nullopt;
    return number(value);
}

}  // namespace vesk_core::helpers::tape
