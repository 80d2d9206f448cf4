#pragma once
// The tape road's reading of a record made from its field table's sources
// (fragments/source.hpp), by the same rules as the tree road's mapping
// (fragments/record_mapping.hpp) followed by the model layer's validation, accepting only
// the exact JSON types (handler/model/tape_read.hpp's readings of texts, numbers, flags,
// lists and date-times by the GraphQL date rule). Anything else throws LeftToTheTree, and
// the caller reads the answer as a tree, which gives the same record or the error.
//
// A node's members are found in one pass: the record's keys are listed in the order its
// fragment text asks for them, the order GitHub answers in, and a member's key is tried
// first against the one after the last found, so a node matches each key once.
//
// A node record (from_node) is read from its members by `read_node_record`, found by
// argument-dependent lookup beside the record. Included by units built with simdjson's
// flags only.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "vesk_core/helpers/json_tape.hpp"
#include "vesk_server_plugins/github/gql/fragments/source.hpp"
#include "vesk_server_plugins/github/gql/fragments/tape_dates.hpp"
#include "vesk_server_plugins/handler/model/tape_read.hpp"

namespace vesk_server_plugins::github::gql::record_tape {

namespace dom = simdjson::dom;
using Member = vesk_core::helpers::TapeMember;

// The most members one record's node is read by: one per field, a node record's each.
template <class T>
constexpr std::size_t most_keys() {
    std::size_t count = 0;
    auto visit = [&]<class Holder, std::size_t I, std::size_t>() {
        using M = typename std::decay_t<decltype(fragments::source_field<Holder, I>())>::member_type;
        if constexpr (fragments::kind_of<M>() == fragments::SourceKind::node_record) {
            count += fragments::nested_record_t<M>::node_members.size();
        } else {
            count += 1;
        }
    };
    fragments::for_each_field<T>(visit);
    return count;
}

template <class T>
T read_record(dom::element node);

namespace detail {

// A node record's member its record's fragment does not select.
inline constexpr std::uint8_t kUnread = 0xFF;

struct FieldTape {
    // The places in the record's key list of the members the field reads.
    std::array<std::uint8_t, 4> keys{};
};

struct RecordTape {
    std::vector<std::string_view> keys;
    std::vector<FieldTape> fields;
};

// The record's keys in the order of its fragment text, and each field's places in them.
RecordTape layout(const char* fragment_text, const std::vector<fragments::FieldSource>& sources);

// The members of `node` under `keys`, each key's last occurrence.
void find_members(dom::element node, const std::vector<std::string_view>& keys, Member* out);

// The member at a dotted path below `node`: nothing when one is missing or no object.
Member member_below(Member node, std::string_view path);

// The same, without a look at a path that is empty (most fields read the member itself).
inline Member member_at(const Member& node, std::string_view path) {
    return path.empty() ? node : member_below(node, path);
}

// The non-empty list of a member, or nothing.
std::optional<dom::array> list_of(const Member& member);

// A field GitHub's node gave no value: its default, or the tree's refusal of a missing
// required field.
template <bool Required, class Spec>
void take_default(const Spec& spec, typename Spec::member_type& member) {
    if constexpr (Required) {
        vesk_core::helpers::tape::leave_to_the_tree();
    } else {
        handler::model::detail::apply_default_to(spec, member);
    }
}

template <class M>
void read_value(dom::element value, M& out) {
    handler::model::tape_detail::read_value(value, out, fragments::gql_date_time);
}

template <class T, class Holder, std::size_t I>
void read_field(T& record, const Member* members, const std::uint8_t* keys) {
    namespace tape = vesk_core::helpers::tape;
    constexpr const auto& spec = fragments::source_field<Holder, I>();
    using Spec = std::decay_t<decltype(spec)>;
    using M = typename Spec::member_type;
    constexpr fragments::SourceKind kind = fragments::kind_of<M>();
    auto& member = record.*(spec.core.member);
    constexpr bool required = spec.is_required();
    constexpr std::string_view path = fragments::below_first_member(spec.source.path);
    using fragments::SourceKind;
    if constexpr (kind == SourceKind::value) {
        static_assert(handler::model::tape_detail::reads_on_tape<M>() && !handler::model::tape_detail::has_rules(spec),
                      "a sourced value is one the tape reads");
        const Member at = member_at(members[keys[0]], path);
        if (spec.source.filled_text_or_none) {
            if (tape::is_type(at, dom::element_type::STRING) && !at->get_string().value_unsafe().empty()) {
                read_value(*at, member);
            } else {
                take_default<required>(spec, member);
            }
        } else if (at) {
            read_value(*at, member);
        } else if constexpr (Spec::has_default) {
            take_default<required>(spec, member);
        } else if constexpr (handler::model::is_optional<M>::value) {
            member.reset();
        } else {
            tape::leave_to_the_tree();
        }
    } else if constexpr (kind == SourceKind::date_time) {
        const Member at = member_at(members[keys[0]], path);
        std::optional<handler::model::DateTime> date;
        if (at) date = fragments::gql_date_time(*at);
        if (date) {
            member = std::move(*date);
        } else {
            take_default<required>(spec, member);
        }
    } else if constexpr (kind == SourceKind::value_list || kind == SourceKind::record_list) {
        constexpr fragments::ListPath split = fragments::split_at_list(spec.source.path);
        using List = fragments::source_detail::plain_t<M>;
        List items;
        if (const auto nodes = list_of(member_at(members[keys[0]], fragments::below_first_member(split.to_list)))) {
            tape::reserve(items, nodes->size());
            for (const dom::element node : *nodes) {
                if constexpr (kind == SourceKind::record_list) {
                    if (!tape::is_empty(node)) items.push_back(read_record<typename List::value_type>(node));
                } else {
                    const Member value = member_at(node, split.in_node);
                    if (!tape::is_empty(value)) read_value(*value, items.emplace_back());
                }
            }
        }
        if (!items.empty() || spec.source.none_as_empty_list) {
            member = std::move(items);
        } else {
            take_default<required>(spec, member);
        }
    } else if constexpr (kind == SourceKind::record) {
        const Member at = member_at(members[keys[0]], path);
        if (tape::is_empty(at)) {
            take_default<required>(spec, member);
        } else {
            member = read_record<fragments::nested_record_t<M>>(*at);
        }
    } else {
        using Record = fragments::nested_record_t<M>;
        std::array<Member, std::tuple_size_v<std::decay_t<decltype(Record::node_members)>>> own{};
        for (std::size_t k = 0; k < own.size(); ++k) {
            if (keys[k] != kUnread) own[k] = members[keys[k]];
        }
        if (auto read = read_node_record(std::type_identity<Record>{}, own)) {
            member = std::move(*read);
        } else {
            take_default<required>(spec, member);
        }
    }
}

template <class T>
const RecordTape& record_layout() {
    static const RecordTape layout_of_t = layout(T::fragment_text, fragments::field_sources<T>());
    return layout_of_t;
}

}  // namespace detail

template <class T>
T read_record(dom::element node) {
    static_assert(!std::is_base_of_v<handler::model::BaseModel, T>, "a GraphQL record keeps no set fields");
    if (node.type() != dom::element_type::OBJECT) vesk_core::helpers::tape::leave_to_the_tree();
    const detail::RecordTape& layout = detail::record_layout<T>();
    std::array<Member, most_keys<T>()> members{};
    detail::find_members(node, layout.keys, members.data());
    T out{};
    auto read = [&]<class Holder, std::size_t I, std::size_t Index>() {
        detail::read_field<T, Holder, I>(out, members.data(), layout.fields[Index].keys.data());
    };
    fragments::for_each_field<T>(read);
    return out;
}

}  // namespace vesk_server_plugins::github::gql::record_tape
