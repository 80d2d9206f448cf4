#pragma once
// The tree road's mapping of a record made from its field table's sources (source.hpp):
// GitHub's camel-case node in, the JSON of the record's snake-case fields out, for
// from_dict<T> to validate. Members are moved out of the node (base.hpp).
//
// A date that cannot be read fails the mapping at once (GithubAnswerError naming the
// table's record and the field), and so does any failure of a nested record's mapping, so
// the order of the steps is the order in which faults are named: the record's own members
// first, then its single records, then its lists of records, then the records of its own
// node, each in table order; a base's table all before the derived's.
#include <string_view>
#include <utility>

#include "vesk_server_plugins/github/gql/fragments/base.hpp"
#include "vesk_server_plugins/github/gql/fragments/selection.hpp"
#include "vesk_server_plugins/github/gql/fragments/source.hpp"

namespace vesk_server_plugins::github::gql::fragments {

// The member at a dotted path of members, or nothing when one is missing or no object.
Json* find_at(Json& node, std::string_view path);

namespace mapping_detail {

enum class Step { own_members, records, record_lists, node_records };

constexpr Step step_of(SourceKind kind) {
    switch (kind) {
        case SourceKind::record:
            return Step::records;
        case SourceKind::record_list:
            return Step::record_lists;
        case SourceKind::node_record:
            return Step::node_records;
        default:
            return Step::own_members;
    }
}

inline void put(Json& out, const char* name, Json value) {
    out.get_ref<Json::object_t&>().append_new(name, std::move(value));
}

// The non-empty list at the path, or nothing.
inline Json* list_at(Json& node, std::string_view path) {
    Json* list = find_at(node, path);
    return list != nullptr && list->is_array() && !list->empty() ? list : nullptr;
}

// Whether T's fragment text selects `member` among the node's own members.
template <class T>
bool fragment_selects(std::string_view member) {
    static const Selection selection = read_selection(T::fragment_text);
    return selection.member(member) != nullptr;
}

template <class T, class Holder, std::size_t I>
void map_field(Json& data, Json& out) {
    constexpr const auto& spec = source_field<Holder, I>();
    using Spec = std::decay_t<decltype(spec)>;
    using M = typename Spec::member_type;
    constexpr SourceKind kind = kind_of<M>();
    const char* name = spec.core.name;
    const std::string_view path = spec.source.path;
    if constexpr (kind == SourceKind::value) {
        Json* at = find_at(data, path);
        if (spec.source.filled_text_or_none) {
            if (at != nullptr && at->is_string() && !at->get_ref<const std::string&>().empty()) {
                put(out, name, std::move(*at));
            }
        } else if (at != nullptr) {
            put(out, name, std::move(*at));
        } else if constexpr (!Spec::has_default) {
            put(out, name, nullptr);
        }
    } else if constexpr (kind == SourceKind::date_time) {
        static const Json kMissing = nullptr;
        const Json* at = find_at(data, path);
        if (auto text = read_date_time(at != nullptr ? *at : kMissing, Holder::model_name, name)) {
            put(out, name, std::move(*text));
        }
    } else if constexpr (kind == SourceKind::value_list) {
        constexpr ListPath split = split_at_list(spec.source.path);
        Json values = Json::array();
        if (Json* nodes = list_at(data, split.to_list)) {
            for (auto& node : *nodes) {
                Json* value = find_at(node, split.in_node);
                if (value != nullptr && !is_empty_value(*value)) values.push_back(std::move(*value));
            }
        }
        if (!values.empty() || spec.source.none_as_empty_list) put(out, name, std::move(values));
    } else if constexpr (kind == SourceKind::record) {
        if (Json* node = find_at(data, path); node != nullptr && !is_empty_value(*node)) {
            put(out, name, nested_record_t<M>::mapping(std::move(*node)));
        }
    } else if constexpr (kind == SourceKind::record_list) {
        constexpr ListPath split = split_at_list(spec.source.path);
        Json records = Json::array();
        if (Json* nodes = list_at(data, split.to_list)) {
            records.get_ref<Json::array_t&>().reserve(nodes->size());
            for (auto& node : *nodes) {
                if (!is_empty_value(node)) records.push_back(nested_record_t<M>::mapping(std::move(node)));
            }
        }
        if (!records.empty() || spec.source.none_as_empty_list) put(out, name, std::move(records));
    } else {
        using Record = nested_record_t<M>;
        Json members = object_with_room(Record::node_members.size());
        for (const char* member : Record::node_members) {
            if (fragment_selects<T>(member)) put(members, member, take(data, member));
        }
        if (Json record = Record::mapping(std::move(members)); !record.is_null()) put(out, name, std::move(record));
    }
}

template <class T, class Holder, Step S>
void map_step(Json& data, Json& out) {
    using List = std::decay_t<decltype(Holder::fields)>;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        const auto one = [&]<std::size_t J>() {
            using M = typename std::decay_t<decltype(source_field<Holder, J>())>::member_type;
            if constexpr (step_of(kind_of<M>()) == S) map_field<T, Holder, J>(data, out);
        };
        (one.template operator()<I>(), ...);
    }(std::make_index_sequence<List::size>{});
}

template <class T, class Holder>
void map_table(Json& data, Json& out) {
    using List = std::decay_t<decltype(Holder::fields)>;
    if constexpr (!std::is_void_v<typename List::base>) map_table<T, typename List::base>(data, out);
    map_step<T, Holder, Step::own_members>(data, out);
    map_step<T, Holder, Step::records>(data, out);
    map_step<T, Holder, Step::record_lists>(data, out);
    map_step<T, Holder, Step::node_records>(data, out);
}

}  // namespace mapping_detail

template <class T>
Json map_record(Json data) {
    Json out = object_with_room(handler::model::model_table<T>().ops.size());
    mapping_detail::map_table<T, T>(data, out);
    return out;
}

}  // namespace vesk_server_plugins::github::gql::fragments
