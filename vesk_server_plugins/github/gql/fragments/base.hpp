#pragma once
// Base GQL model for fragments. A fragment record T declares its fields (the model
// layer's table, each field with its source: source.hpp) and a static `mapping(node)`,
// made from that table (record_mapping.hpp), that turns one camel-case node of a
// GraphQL result into the JSON of its snake-case fields; from_dict<T> validates that
// JSON as T. Nested records are mapped into the same JSON (mapped<T>), so one
// validation builds the whole record and a failure names the member's whole path.
//
// A mapping takes its node by value and moves the members it reads out of it, so an
// answer's node that its caller gives up (std::move) has its texts and lists moved into
// the mapped JSON, never copied; a node the caller keeps is copied once.
//
// Reading rules every mapping follows: a missing key reads as null; an empty node (null,
// false, 0, "", [] or {}) gives no record; date-times: missing, null or "" leave the
// field at its default, otherwise every "Z" becomes "+00:00" and the text must be an
// ISO 8601 date-time (its offset kept, none stays none). A node GitHub sent that cannot
// be read is GitHub's failure: http::GithubAnswerError (502) naming record and member.
#include <optional>
#include <string>
#include <string_view>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/github/gql/fragments/source.hpp"
#include "vesk_server_plugins/github/http/answer_error.hpp"

namespace vesk_server_plugins::github::gql::fragments {

using vesk_core::Json;

// An empty object with room for `members` members, so a mapping that puts them one by
// one never regrows it.
Json object_with_room(std::size_t members);

namespace detail {
inline void append_members(Json::object_t&) {}
template <class Value, class... Rest>
void append_members(Json::object_t& members, const char* key, Value&& value, Rest&&... rest) {
    members.append_new(key, Json(std::forward<Value>(value)));
    append_members(members, std::forward<Rest>(rest)...);
}
}  // namespace detail

// The object of the (key, value) pairs given one after the other, in that order: keys are
// distinct names, so no member is looked up, and each value moves in. Unlike an
// initializer list, it makes no two-element list per member first.
template <class... KeysAndValues>
Json object_of(KeysAndValues&&... keys_and_values) {
    static_assert(sizeof...(KeysAndValues) % 2 == 0, "object_of takes keys and values in pairs");
    Json out = object_with_room(sizeof...(KeysAndValues) / 2);
    detail::append_members(out.get_ref<Json::object_t&>(), std::forward<KeysAndValues>(keys_and_values)...);
    return out;
}

// Null, false, 0, "", [] and {}.
bool is_empty_value(const Json& value);

// The member `key` of an object; null when missing or when `node` is no object.
const Json& member(const Json& node, std::string_view key);
// The member at a path of keys.
const Json& member_at(const Json& node, std::initializer_list<std::string_view> keys);
// The member `key` moved out of an object, leaving null there; null when missing or when
// `node` is no object.
Json take(Json& node, std::string_view key);
// The member at a path of keys moved out.
Json take_at(Json& node, std::initializer_list<std::string_view> keys);

// The date rule's text: every "Z" of GitHub's text replaced by "+00:00".
std::string with_utc_offsets(std::string_view text);
// The date-time reading rule: nothing for missing, null or ""; else the text with "Z"
// replaced by "+00:00", checked to parse (GithubAnswerError naming `record` and
// `field` otherwise).
std::optional<std::string> read_date_time(const Json& value, std::string_view record, std::string_view field);
// Sets out[field] when the node's `key` holds a date-time.
void put_date_time(Json& out, const Json& node, const char* key, const char* field, std::string_view record);

// The non-empty "nodes" list of a connection, or nothing.
const Json* connection_nodes(const Json& connection);
Json* connection_nodes(Json& connection);

// The mapped JSON of a nested record, null for an empty node.
template <class T>
Json mapped(Json node) {
    if (is_empty_value(node)) return nullptr;
    return T::mapping(std::move(node));
}

// Each non-empty node of a connection mapped as T, in order; null when none is left.
template <class T>
Json mapped_nodes(Json connection) {
    Json out = Json::array();
    if (Json* nodes = connection_nodes(connection)) {
        out.get_ref<Json::array_t&>().reserve(nodes->size());
        for (auto& node : *nodes) {
            if (!is_empty_value(node)) out.push_back(T::mapping(std::move(node)));
        }
    }
    return out.empty() ? Json(nullptr) : out;
}

// Create a GQLBaseModel from a dictionary: nothing for an empty node, else the record
// of T built from T::mapping(data).
template <class T>
std::optional<T> from_dict(Json data) {
    if (is_empty_value(data)) return std::nullopt;
    return http::read_answer<T>(T::mapping(std::move(data)));
}

}  // namespace vesk_server_plugins::github::gql::fragments
