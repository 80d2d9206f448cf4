#pragma once
// How each C++ type that a model field may have is described, parsed and written back:
//   std::string, bool, integers, floating point   text, boolean, integer, number
//   DateTime                                      ISO 8601 date-time text
//   Json                                          any value
//   JsonObject                                    free-form object
//   std::nullptr_t                                only null
//   std::optional<T>                              T or null
//   std::vector<T>                                list of T
//   std::map<std::string, T>                      object whose values are T
//   std::variant<A, B, ...>                       union, alternatives tried in order
//   std::pair<A, B>, std::tuple<...>              fixed-length list
//   enumerations with describe_enum               enumeration.hpp
//   models (types with a static `fields` table)   declare.hpp
// Further types (the uploaded-file type) specialise ValueTraits themselves.
//
// A type may also offer `take(Json& input, T&, context, constraints)`, which parses an
// input its caller gives up and moves texts and lists out of it, and `into_json(T&&)`,
// which writes a value its caller gives up; parse_taken / to_json_taken use them where
// present and fall back to parse / to_json. A union takes nothing: its alternatives are
// tried one after the other on the same input.
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/handler/model/date_time.hpp"
#include "vesk_server_plugins/handler/model/enumeration.hpp"
#include "vesk_server_plugins/handler/model/scalars.hpp"
#include "vesk_server_plugins/handler/model/type_info.hpp"
#include "vesk_server_plugins/handler/model/validation_context.hpp"

namespace vesk_server_plugins::handler::model {

// A free-form JSON object field: any members, any values.
struct JsonObject {
    Json value = Json::object();
    friend bool operator==(const JsonObject&, const JsonObject&) = default;
};

template <class T, class Enable = void>
struct ValueTraits;

// A type ValueTraits knows.
template <class T>
concept FieldType = requires(const Json& input, T& out, ValidationContext& context, const T& value) {
    { ValueTraits<T>::type() } -> std::convertible_to<TypeRef>;
    { ValueTraits<T>::parse(input, out, context, nullptr) } -> std::same_as<bool>;
    { ValueTraits<T>::to_json(value) } -> std::convertible_to<Json>;
};

// Parses an input the caller gives up (see the note at the top).
template <class T>
bool parse_taken(Json& input, T& out, ValidationContext& context, const Constraints* c) {
    if constexpr (requires { ValueTraits<T>::take(input, out, context, c); }) {
        return ValueTraits<T>::take(input, out, context, c);
    } else {
        return ValueTraits<T>::parse(input, out, context, c);
    }
}

// The JSON form of a value the caller gives up.
template <class T>
Json to_json_taken(T&& value) {
    using V = std::decay_t<T>;
    if constexpr (requires { ValueTraits<V>::into_json(std::move(value)); }) {
        return ValueTraits<V>::into_json(std::move(value));
    } else {
        return ValueTraits<V>::to_json(value);
    }
}

template <>
struct ValueTraits<std::string> {
    static TypeRef type() { return string_type(); }
    static bool parse(const Json& input, std::string& out, ValidationContext& context, const Constraints* c) {
        return read_string(input, out, context) && check_string(out, c, context);
    }
    static bool take(Json& input, std::string& out, ValidationContext& context, const Constraints* c) {
        if (!input.is_string()) return parse(input, out, context, c);
        out = std::move(input.get_ref<std::string&>());
        return check_string(out, c, context);
    }
    static Json to_json(const std::string& value) { return value; }
    static Json into_json(std::string&& value) { return std::move(value); }
};

template <>
struct ValueTraits<bool> {
    static TypeRef type() { return boolean_type(); }
    static bool parse(const Json& input, bool& out, ValidationContext& context, const Constraints*) {
        return read_boolean(input, out, context);
    }
    static Json to_json(bool value) { return value; }
};

template <class T>
struct ValueTraits<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static TypeRef type() { return integer_type(); }
    static bool parse(const Json& input, T& out, ValidationContext& context, const Constraints* c) {
        std::int64_t value = 0;
        if (!read_integer(input, value, context)) return false;
        if constexpr (std::is_unsigned_v<T>) {
            if (value < 0 || static_cast<std::uint64_t>(value) > std::numeric_limits<T>::max()) {
                context.add_error("int_parsing_size", "Unable to parse input string as an integer, exceeded maximum size");
                return false;
            }
        } else if constexpr (sizeof(T) < sizeof(std::int64_t)) {
            if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max()) {
                context.add_error("int_parsing_size", "Unable to parse input string as an integer, exceeded maximum size");
                return false;
            }
        }
        if (!check_integer(value, c, context)) return false;
        out = static_cast<T>(value);
        return true;
    }
    static Json to_json(T value) { return value; }
};

template <class T>
struct ValueTraits<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static TypeRef type() { return number_type(); }
    static bool parse(const Json& input, T& out, ValidationContext& context, const Constraints* c) {
        double value = 0;
        if (!read_number(input, value, context) || !check_number(value, c, context)) return false;
        out = static_cast<T>(value);
        return true;
    }
    static Json to_json(T value) { return static_cast<double>(value); }
};

template <>
struct ValueTraits<DateTime> {
    static TypeRef type() { return datetime_type(); }
    static bool parse(const Json& input, DateTime& out, ValidationContext& context, const Constraints*) {
        return read_datetime(input, out, context);
    }
    static Json to_json(const DateTime& value) { return value.to_string(); }
};

template <>
struct ValueTraits<Json> {
    static TypeRef type() { return any_type(); }
    static bool parse(const Json& input, Json& out, ValidationContext&, const Constraints*) {
        out = input;
        return true;
    }
    static Json to_json(const Json& value) { return value; }
};

template <>
struct ValueTraits<JsonObject> {
    static TypeRef type() { return object_type(); }
    static bool parse(const Json& input, JsonObject& out, ValidationContext& context, const Constraints*) {
        if (!input.is_object()) {
            add_not_a_dict(context);
            return false;
        }
        out.value = input;
        return true;
    }
    static Json to_json(const JsonObject& value) { return value.value; }
};

template <>
struct ValueTraits<std::nullptr_t> {
    static TypeRef type() { return null_type(); }
    static bool parse(const Json& input, std::nullptr_t&, ValidationContext& context, const Constraints*) {
        return read_null(input, context);
    }
    static Json to_json(std::nullptr_t) { return nullptr; }
};

template <DescribedEnum E>
struct ValueTraits<E> {
    static TypeRef type() {
        static const TypeRef t = enum_type(detail::enum_info<E>());
        return t;
    }
    static bool parse(const Json& input, E& out, ValidationContext& context, const Constraints*) {
        if (auto member = enum_from_json<E>(input)) {
            out = *member;
            return true;
        }
        context.add_error("enum", enum_expected_message(detail::enum_info<E>()->values));
        return false;
    }
    static Json to_json(E value) { return enum_json(value); }
};

template <class T>
struct ValueTraits<std::optional<T>> {
    static TypeRef type() {
        static const TypeRef t = optional_of(ValueTraits<T>::type());
        return t;
    }
    static bool parse(const Json& input, std::optional<T>& out, ValidationContext& context, const Constraints* c) {
        if (input.is_null()) {
            out.reset();
            return true;
        }
        if (!out) out.emplace();
        if (ValueTraits<T>::parse(input, *out, context, c)) return true;
        out.reset();
        return false;
    }
    static bool take(Json& input, std::optional<T>& out, ValidationContext& context, const Constraints* c) {
        if (input.is_null()) {
            out.reset();
            return true;
        }
        if (!out) out.emplace();
        if (parse_taken(input, *out, context, c)) return true;
        out.reset();
        return false;
    }
    static Json to_json(const std::optional<T>& value) {
        return value ? ValueTraits<T>::to_json(*value) : Json(nullptr);
    }
    static Json into_json(std::optional<T>&& value) {
        return value ? to_json_taken(std::move(*value)) : Json(nullptr);
    }
};

template <class T>
struct ValueTraits<std::vector<T>> {
    static TypeRef type() {
        static const TypeRef t = list_of(ValueTraits<T>::type());
        return t;
    }
    static bool parse(const Json& input, std::vector<T>& out, ValidationContext& context, const Constraints* c) {
        if (!input.is_array()) {
            add_not_a_list(context);
            return false;
        }
        return read_items(input.get_ref<const Json::array_t&>(), out, context, c, [&](const Json& item, T& into) {
            return ValueTraits<T>::parse(item, into, context, nullptr);
        });
    }
    static bool take(Json& input, std::vector<T>& out, ValidationContext& context, const Constraints* c) {
        if (!input.is_array()) return parse(input, out, context, c);
        return read_items(input.get_ref<Json::array_t&>(), out, context, c, [&](Json& item, T& into) {
            return parse_taken(item, into, context, nullptr);
        });
    }
    static Json to_json(const std::vector<T>& value) {
        Json out = Json::array();
        auto& items = out.get_ref<Json::array_t&>();
        items.reserve(value.size());
        for (const auto& item : value) items.push_back(ValueTraits<T>::to_json(item));
        return out;
    }
    static Json into_json(std::vector<T>&& value) {
        if constexpr (std::is_same_v<T, bool>) {
            return to_json(value);
        } else {
            Json out = Json::array();
            auto& items = out.get_ref<Json::array_t&>();
            items.reserve(value.size());
            for (auto& item : value) items.push_back(to_json_taken(std::move(item)));
            return out;
        }
    }

private:
    // Reads every item (read_one copies or takes it), so that all errors of the list are
    // reported, then checks the list's length.
    template <class Items, class ReadOne>
    static bool read_items(Items& items, std::vector<T>& out, ValidationContext& context, const Constraints* c,
                           ReadOne read_one) {
        out.clear();
        out.reserve(items.size());
        bool ok = true;
        for (std::size_t i = 0; i < items.size(); ++i) {
            LocScope loc(context, i);
            T item{};
            if (read_one(items[i], item)) {
                out.push_back(std::move(item));
            } else {
                ok = false;
            }
        }
        return ok && check_list_length(out.size(), c, context);
    }
};

template <class T>
struct ValueTraits<std::map<std::string, T>> {
    static TypeRef type() {
        static const TypeRef t = dict_of(ValueTraits<T>::type());
        return t;
    }
    static bool parse(const Json& input, std::map<std::string, T>& out, ValidationContext& context, const Constraints*) {
        if (!input.is_object()) {
            add_not_a_dict(context);
            return false;
        }
        out.clear();
        bool ok = true;
        for (auto it = input.begin(); it != input.end(); ++it) {
            LocScope loc(context, it.key());
            T item{};
            if (ValueTraits<T>::parse(it.value(), item, context, nullptr)) {
                out.emplace(it.key(), std::move(item));
            } else {
                ok = false;
            }
        }
        return ok;
    }
    static Json to_json(const std::map<std::string, T>& value) {
        Json out = Json::object();
        for (const auto& [key, item] : value) out[key] = ValueTraits<T>::to_json(item);
        return out;
    }
};

template <class... Ts>
struct ValueTraits<std::variant<Ts...>> {
    static TypeRef type() {
        static const TypeRef t = union_of({ValueTraits<Ts>::type()...});
        return t;
    }
    static bool parse(const Json& input, std::variant<Ts...>& out, ValidationContext& context, const Constraints* c) {
        const std::size_t before = context.error_count();
        const bool outer_strict = context.strict;
        // Exact matches first, so "5" stays a text in a union of text and integer.
        for (int pass = 0; pass < (outer_strict ? 1 : 2); ++pass) {
            if (pass == 1) context.truncate_errors(before);
            StrictScope scope(context, outer_strict || pass == 0);
            if (try_alternatives<0>(input, out, context, c)) {
                context.truncate_errors(before);
                return true;
            }
        }
        return false;
    }
    static Json to_json(const std::variant<Ts...>& value) {
        return std::visit([](const auto& item) { return ValueTraits<std::decay_t<decltype(item)>>::to_json(item); },
                          value);
    }

private:
    template <std::size_t I>
    static bool try_alternatives(const Json& input, std::variant<Ts...>& out, ValidationContext& context,
                                 const Constraints* c) {
        if constexpr (I == sizeof...(Ts)) {
            return false;
        } else {
            using Alt = std::variant_alternative_t<I, std::variant<Ts...>>;
            {
                static const std::string tag = type_text(*ValueTraits<Alt>::type());
                LocScope loc(context, tag);
                Alt item{};
                if (ValueTraits<Alt>::parse(input, item, context, c)) {
                    out = std::move(item);
                    return true;
                }
            }
            return try_alternatives<I + 1>(input, out, context, c);
        }
    }
};

namespace detail {

template <class Tuple, std::size_t... I>
bool parse_elements(const Json& input, Tuple& out, ValidationContext& context, std::index_sequence<I...>) {
    bool ok = true;
    ((ok = [&] {
          LocScope loc(context, I);
          return ValueTraits<std::tuple_element_t<I, Tuple>>::parse(input[I], std::get<I>(out), context, nullptr);
      }() && ok),
     ...);
    return ok;
}

template <class Tuple, std::size_t... I>
Json write_elements(const Tuple& value, std::index_sequence<I...>) {
    Json out = Json::array();
    (out.push_back(ValueTraits<std::tuple_element_t<I, Tuple>>::to_json(std::get<I>(value))), ...);
    return out;
}

template <class Tuple, class... Ts>
struct TupleTraits {
    static TypeRef type() {
        static const TypeRef t = tuple_of({ValueTraits<Ts>::type()...});
        return t;
    }
    static bool parse(const Json& input, Tuple& out, ValidationContext& context, const Constraints*) {
        if (!input.is_array()) {
            add_not_a_list(context);
            return false;
        }
        if (input.size() != sizeof...(Ts)) {
            context.add_error("tuple_length", "Tuple should have " + std::to_string(sizeof...(Ts)) + " items, not " +
                                                  std::to_string(input.size()));
            return false;
        }
        return parse_elements(input, out, context, std::index_sequence_for<Ts...>{});
    }
    static Json to_json(const Tuple& value) { return write_elements(value, std::index_sequence_for<Ts...>{}); }
};

}  // namespace detail

template <class A, class B>
struct ValueTraits<std::pair<A, B>> : detail::TupleTraits<std::pair<A, B>, A, B> {};

template <class... Ts>
struct ValueTraits<std::tuple<Ts...>> : detail::TupleTraits<std::tuple<Ts...>, Ts...> {};

// The JSON form of any value of a field type.
template <class T>
Json to_json(const T& value) {
    return ValueTraits<T>::to_json(value);
}
// The same for a value the caller gives up: texts and lists move into the JSON.
template <class T>
    requires(!std::is_lvalue_reference_v<T>)
Json to_json(T&& value) {
    return to_json_taken(std::move(value));
}

}  // namespace vesk_server_plugins::handler::model
