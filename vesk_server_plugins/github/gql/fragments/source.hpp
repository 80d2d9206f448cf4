#pragma once
// Where a GraphQL record's field comes from in GitHub's answer, declared in the record's
// field table: each field is `from(path, field(...))`, and both roads that read GitHub's
// answer into the record are made from that table (record_mapping.hpp for the tree,
// gql/record_tape.hpp for the tape), so a field is declared once.
//
//     from("id", field(&GQLIssue::id, "id"))                          a member
//     from("comments.totalCount", field(...))                         a path of members
//     from("author.login", field(...)).filled_text_or_none()          a text, none unless filled
//     from("closedAt", field(&GQLIssue::closed_at, "closed_at"))      a date-time (the date rule)
//     from("assignees.nodes[].login", field(...)).none_as_empty_list()  one value per list node
//     from("milestone", field(&GQLIssue::milestone, "milestone"))     a nested record
//     from("labels.nodes[]", field(&GQLIssue::labels, "labels"))      one record per list node
//     from_node(field(&GQLIssue::project_details, "project_details")) a record of the node's own
//                                                                     members (its `node_members`)
//
// What the field reads follows from its member's type: DateTime, a record with a mapping,
// a list of either, anything else a value. A node record reads those of its node members
// that the reading record's fragment selects (a base's field read for a derived record
// follows the derived record's fragment). Reading rules (fragments/base.hpp): a member
// missing at its path is null, or the field's default when it has one; an empty node
// gives no record; a list keeps its non-empty nodes and values, and with none left the
// field takes its default (null), or the empty list with none_as_empty_list(); a
// date-time that is missing, null or "" gives no date.
//
// Each record also names the fragment text it is read from (`fragment_text`); its field
// paths are members that text selects (the fragment tests hold them to it).
#include <algorithm>
#include <array>
#include <concepts>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/handler/model/declare.hpp"

namespace vesk_server_plugins::github::gql::fragments {

enum class SourceKind { value, date_time, value_list, record, record_list, node_record };

struct Source {
    // Members separated by ".", a list's nodes marked "[]"; empty for a node record.
    const char* path = "";
    bool none_as_empty_list = false;
    bool filled_text_or_none = false;
};

// A field of the model layer's table with where it comes from.
template <class Spec>
struct SourcedField : Spec {
    Source source;

    // No value left in the list is the empty list, not the field's default.
    constexpr SourcedField none_as_empty_list() const {
        SourcedField copy = *this;
        copy.source.none_as_empty_list = true;
        return copy;
    }
    // A value other than a filled text (a deleted account's login) is no value.
    constexpr SourcedField filled_text_or_none() const {
        SourcedField copy = *this;
        copy.source.filled_text_or_none = true;
        return copy;
    }
};

template <class Spec>
constexpr SourcedField<Spec> from(const char* path, Spec spec) {
    return SourcedField<Spec>{spec, Source{path}};
}

template <class Spec>
constexpr SourcedField<Spec> from_node(Spec spec) {
    return SourcedField<Spec>{spec, Source{""}};
}

namespace source_detail {

template <class M>
using plain_t = typename handler::model::detail::strip_optional<M>::type;

template <class M>
struct list_item {
    using type = void;
};
template <class M>
struct list_item<std::vector<M>> {
    using type = M;
};

}  // namespace source_detail

// A record that GitHub's node is mapped into (its own `mapping`).
template <class U>
concept MappedRecord = handler::model::Model<U> && requires(vesk_core::Json node) {
    { U::mapping(std::move(node)) } -> std::same_as<vesk_core::Json>;
};
// A mapped record read from members of its parent's node, which it names.
template <class U>
concept NodeRecord = MappedRecord<U> && requires {
    U::node_members;
};

template <class M>
constexpr SourceKind kind_of() {
    using P = source_detail::plain_t<M>;
    using Item = typename source_detail::list_item<P>::type;
    if constexpr (std::is_same_v<P, handler::model::DateTime>) {
        return SourceKind::date_time;
    } else if constexpr (NodeRecord<P>) {
        return SourceKind::node_record;
    } else if constexpr (MappedRecord<P>) {
        return SourceKind::record;
    } else if constexpr (!std::is_void_v<Item> && MappedRecord<Item>) {
        return SourceKind::record_list;
    } else if constexpr (!std::is_void_v<Item>) {
        return SourceKind::value_list;
    } else {
        return SourceKind::value;
    }
}

// The record a record or record-list field holds.
template <class M>
using nested_record_t =
    std::conditional_t<std::is_void_v<typename source_detail::list_item<source_detail::plain_t<M>>::type>,
                       source_detail::plain_t<M>, typename source_detail::list_item<source_detail::plain_t<M>>::type>;

// "labels.nodes[].login" split at the list: "labels.nodes" and "login".
struct ListPath {
    std::string_view to_list;
    std::string_view in_node;
};
constexpr ListPath split_at_list(std::string_view path) {
    const std::size_t at = path.find("[]");
    if (at == std::string_view::npos) return {path, {}};
    std::string_view rest = path.substr(at + 2);
    if (!rest.empty() && rest.front() == '.') rest.remove_prefix(1);
    return {path.substr(0, at), rest};
}

// The first member of a path ("comments" of "comments.totalCount").
constexpr std::string_view first_member(std::string_view path) {
    return path.substr(0, std::min(path.find('.'), path.find("[]")));
}

// The path below its first member ("totalCount" of "comments.totalCount").
constexpr std::string_view below_first_member(std::string_view path) {
    const std::size_t dot = path.find('.');
    return dot == std::string_view::npos ? std::string_view{} : path.substr(dot + 1);
}

// The number of fields of Holder's whole table, its bases' included.
template <class Holder>
constexpr std::size_t table_size() {
    using List = std::decay_t<decltype(Holder::fields)>;
    if constexpr (std::is_void_v<typename List::base>) {
        return List::size;
    } else {
        return table_size<typename List::base>() + List::size;
    }
}

// Calls visit.template operator()<Holder, I, Index>() for every field of T's table, the
// base's first; Index is the field's place in the whole table.
template <class Holder, class Visit>
constexpr void for_each_field(Visit& visit) {
    using List = std::decay_t<decltype(Holder::fields)>;
    if constexpr (!std::is_void_v<typename List::base>) for_each_field<typename List::base>(visit);
    constexpr std::size_t start = table_size<Holder>() - List::size;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (visit.template operator()<Holder, I, start + I>(), ...);
    }(std::make_index_sequence<List::size>{});
}

template <class Holder, std::size_t I>
constexpr const auto& source_field() {
    return std::get<I>(Holder::fields.items);
}

// One field's source as a text, for the readers' key lists and the fragment tests.
struct FieldSource {
    std::string_view field;
    std::string_view path;
    SourceKind kind;
    // The fragment text of the nested record, of a record or record-list field.
    const char* nested_fragment = nullptr;
    // The node's members a node record reads.
    std::vector<std::string_view> node_members;
};

template <class T>
std::vector<FieldSource> field_sources() {
    std::vector<FieldSource> out;
    auto visit = [&]<class Holder, std::size_t I, std::size_t>() {
        constexpr const auto& spec = source_field<Holder, I>();
        using M = typename std::decay_t<decltype(spec)>::member_type;
        constexpr SourceKind kind = kind_of<M>();
        FieldSource source{spec.core.name, spec.source.path, kind, nullptr, {}};
        if constexpr (kind == SourceKind::record || kind == SourceKind::record_list) {
            source.nested_fragment = nested_record_t<M>::fragment_text;
        } else if constexpr (kind == SourceKind::node_record) {
            for (const char* member : nested_record_t<M>::node_members) source.node_members.push_back(member);
        }
        out.push_back(std::move(source));
    };
    for_each_field<T>(visit);
    return out;
}

}  // namespace vesk_server_plugins::github::gql::fragments
