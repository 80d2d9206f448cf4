#pragma once
// A model read straight from an outside answer's tape (simdjson's DOM) by its field table,
// with no tree between the answer's bytes and the record. It gives the record that
// parse_model gives for the element's Json, or throws helpers::LeftToTheTree, and the
// caller reads the answer as a tree, which gives that record or the error with its text:
//   - members are found by key (a repeated key's last value wins, unknown keys are
//     skipped), missing ones take their defaults, a missing required one leaves;
//   - texts, flags, whole numbers, numbers, date-times, optionals, lists and nested models
//     are read when their JSON type is the exact one, anything else leaves;
//   - a field with rules (bounds, lengths, a pattern, a validator, not_nullable) and any
//     other member type (Json, enumerations, unions, maps) is parsed by the model layer
//     from the Json of its element, and leaves when that refuses it;
//   - validate_input runs on the element's Json, validate_model on the record.
// Date-times read by `TapeDates`: the rule of the answer's own dialect (null = null), by
// default DateTime::parse of the text (plain_date_time).
//
// Includes simdjson: only units built with simdjson's flags include this (see the CMake
// lists).
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "vesk_core/helpers/json_tape.hpp"
#include "vesk_server_plugins/handler/model/declare.hpp"

namespace vesk_server_plugins::handler::model {

// The date-time of an element, or nothing when the dialect reads it as null; throws
// LeftToTheTree for a value it does not read.
using TapeDates = std::optional<DateTime> (*)(simdjson::dom::element value);

// The model layer's own reading: DateTime::parse of a text, null as null.
std::optional<DateTime> plain_date_time(simdjson::dom::element value);

template <Model T>
void read_tape_model(simdjson::dom::element element, T& out, TapeDates dates = plain_date_time);

template <Model T>
T read_tape_model(simdjson::dom::element element, TapeDates dates = plain_date_time) {
    T out{};
    read_tape_model(element, out, dates);
    return out;
}

namespace tape_detail {

using vesk_core::helpers::TapeMember;
namespace tape = vesk_core::helpers::tape;

template <class M>
void read_value(simdjson::dom::element value, M& out, TapeDates dates);

template <class M>
constexpr bool reads_on_tape() {
    if constexpr (std::is_same_v<M, std::string> || std::is_same_v<M, bool> || std::is_same_v<M, double> ||
                  std::is_same_v<M, DateTime>) {
        return true;
    } else if constexpr (std::is_integral_v<M>) {
        return std::is_signed_v<M>;
    } else if constexpr (is_optional<M>::value) {
        return reads_on_tape<typename M::value_type>();
    } else if constexpr (detail::is_vector_type<M>::value) {
        return !std::is_same_v<M, std::vector<bool>> && reads_on_tape<typename M::value_type>();
    } else {
        return Model<M>;
    }
}

template <class M>
void read_value(simdjson::dom::element value, M& out, TapeDates dates) {
    const TapeMember member = value;
    if constexpr (std::is_same_v<M, std::string>) {
        out = tape::text(member);
    } else if constexpr (std::is_same_v<M, bool>) {
        out = tape::boolean(member);
    } else if constexpr (std::is_same_v<M, double>) {
        out = tape::number(member);
    } else if constexpr (std::is_same_v<M, DateTime>) {
        auto read = dates(value);
        if (!read) tape::leave_to_the_tree();
        out = std::move(*read);
    } else if constexpr (std::is_integral_v<M>) {
        const std::int64_t whole = tape::integer(member);
        if (whole < std::int64_t(std::numeric_limits<M>::min()) || whole > std::int64_t(std::numeric_limits<M>::max())) {
            tape::leave_to_the_tree();
        }
        out = static_cast<M>(whole);
    } else if constexpr (is_optional<M>::value) {
        if (tape::is_null(member)) {
            out.reset();
        } else if constexpr (std::is_same_v<typename M::value_type, DateTime>) {
            out = dates(value);
        } else {
            out.emplace();
            read_value(value, *out, dates);
        }
    } else if constexpr (detail::is_vector_type<M>::value) {
        if (!tape::is_type(member, simdjson::dom::element_type::ARRAY)) tape::leave_to_the_tree();
        const simdjson::dom::array items = tape::array_of(value);
        out.clear();
        tape::reserve(out, items.size());
        for (const simdjson::dom::element item : items) read_value(item, out.emplace_back(), dates);
    } else {
        read_tape_model(value, out, dates);
    }
}

// One field's reader, type-erased like FieldOps.
using FieldRead = void (*)(void* object, simdjson::dom::element value, TapeDates dates, const FieldInfo& info,
                           const FieldOps& ops);

// The model layer's own parse of the element's Json, for what the tape does not read.
void read_by_model_layer(void* object, simdjson::dom::element value, const FieldInfo& info, const FieldOps& ops);

template <class Spec>
constexpr bool has_rules(const Spec& spec) {
    const auto& core = spec.core;
    return !std::is_same_v<typename Spec::validator_type, NoValidator> || core.not_nullable || core.gt.set ||
           core.ge.set || core.lt.set || core.le.set || core.has_min_length || core.has_max_length ||
           core.pattern != nullptr;
}

template <class T, class Holder, std::size_t I>
void read_field(void* object, simdjson::dom::element value, TapeDates dates, const FieldInfo& info,
                const FieldOps& ops) {
    constexpr const auto& spec = detail::spec_of<T, Holder, I>();
    using M = typename std::decay_t<decltype(spec)>::member_type;
    if constexpr (reads_on_tape<M>() && !has_rules(spec)) {
        read_value(value, static_cast<T*>(object)->*(spec.core.member), dates);
    } else {
        read_by_model_layer(object, value, info, ops);
    }
}

template <class T, class Holder>
void collect_reads(std::vector<FieldRead>& reads) {
    using List = std::decay_t<decltype(Holder::fields)>;
    if constexpr (!std::is_void_v<typename List::base>) collect_reads<T, typename List::base>(reads);
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (reads.push_back(&read_field<T, Holder, I>), ...);
    }(std::make_index_sequence<List::size>{});
}

// Each field's reader, in the order of the model's table.
template <Model T>
const std::vector<FieldRead>& field_reads() {
    static const std::vector<FieldRead> reads = [] {
        std::vector<FieldRead> out;
        collect_reads<T, T>(out);
        return out;
    }();
    return reads;
}

// validate_input on the element's Json; a refusal leaves.
void check_input(simdjson::dom::element element, void (*validate)(const Json&));

}  // namespace tape_detail

template <Model T>
void read_tape_model(simdjson::dom::element element, T& out, TapeDates dates) {
    namespace tape = vesk_core::helpers::tape;
    if (element.type() != simdjson::dom::element_type::OBJECT) tape::leave_to_the_tree();
    if constexpr (requires(const Json& raw) { T::validate_input(raw); }) {
        tape_detail::check_input(element, [](const Json& raw) { T::validate_input(raw); });
    }
    const ModelTable& table = model_table<T>();
    const ModelInfo& info = *table.info;
    const std::vector<tape_detail::FieldRead>& reads = tape_detail::field_reads<T>();
    const std::size_t count = info.fields.size();

    detail::FieldSlots<vesk_core::helpers::TapeMember> slots(count);
    for (const simdjson::dom::key_value_pair member : tape::object_of(element)) {
        const int index = info.index_of_key(member.key);
        if (index >= 0) slots[index] = member.value;
    }

    std::uint64_t set_mask = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const FieldInfo& field = info.fields[i];
        if (slots[i]) {
            reads[i](&out, *slots[i], dates, field, table.ops[i]);
            if (i < 64) set_mask |= std::uint64_t{1} << i;
        } else if (field.required) {
            tape::leave_to_the_tree();
        } else {
            table.ops[i].apply_default(&out);
        }
    }
    if constexpr (std::is_base_of_v<BaseModel, T>) out.model_fields_set = set_mask;
    if constexpr (requires(T& value) { T::validate_model(value); }) {
        try {
            T::validate_model(out);
        } catch (const std::invalid_argument&) {
            tape::leave_to_the_tree();
        }
    }
}

}  // namespace vesk_server_plugins::handler::model
