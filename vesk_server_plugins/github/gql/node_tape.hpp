#pragma once
// The parts of GraphQL nodes that the page readers (issue_page_tape, pull_request_page_tape)
// read straight from an answer's tape, by the reading rules of the fragments
// (fragments/base.hpp) and the model layer's checks on the exact JSON types. Anything else
// throws LeftToTheTree, and the caller reads the answer as a tree. Included by units built
// with simdjson's flags only.
#include <array>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "vesk_core/helpers/json_tape.hpp"
#include "vesk_server_plugins/github/gql/project_details.hpp"
#include "vesk_server_plugins/github/http/answer_error.hpp"
#include "vesk_server_plugins/github/http/cursor_meta.hpp"
#include "vesk_server_plugins/handler/model/date_time.hpp"

namespace vesk_server_plugins::github::gql::node_tape {

namespace dom = simdjson::dom;
// A member as the tree road finds it: nothing when it is missing or its node is no
// object, else the value of the key's last occurrence (a repeated key's last value wins).
using Member = vesk_core::helpers::TapeMember;

// The members `keys` of a node, each tried first against the key after the last one found:
// with the keys listed in the order the query asks for them, which is the order GitHub
// answers in, every member matches at its first try.
template <std::size_t N>
std::array<Member, N> members_of(const Member& node, const std::array<std::string_view, N>& keys) {
    std::array<Member, N> out;
    if (!vesk_core::helpers::tape::is_type(node, dom::element_type::OBJECT)) return out;
    std::size_t next = 0;
    for (const dom::key_value_pair member : vesk_core::helpers::tape::object_of(*node)) {
        for (std::size_t tried = 0, i = next; tried < N; ++tried, i = (i + 1) % N) {
            if (member.key == keys[i]) {
                out[i] = member.value;
                next = (i + 1) % N;
                break;
            }
        }
    }
    return out;
}

// fragments::read_date_time and then the model layer's reading of the text it gives.
std::optional<handler::model::DateTime> date_time(const Member& value);
handler::model::DateTime required_date_time(const Member& value);

// fragments::connection_nodes: the non-empty "nodes" list of a connection.
std::optional<dom::array> connection_nodes(const Member& connection);

// A connection's meta, read by the tree road from its few members besides "nodes".
http::GithubApiCursorMeta connection_meta(dom::element connection, std::int64_t per_page);

// data.repository.<name> of an answer without GraphQL errors whose repository is an
// object (the member itself may be missing); any other answer is left to the tree.
Member repository_member(dom::element root, std::string_view name);

// What `read` makes of an answer's tape (given its status and text), or nothing when the
// answer has no content or is the tree's to read.
template <class Result, class Response, class Read>
std::optional<Result> read_answer_tape(const Response& response, Read read) {
    if (response.status == 204) return std::nullopt;
    std::optional<Result> out;
    try {
        vesk_core::helpers::read_tape(response.body, [&](dom::element root) { out.emplace(read(root)); });
    } catch (const vesk_core::helpers::UnreadableJson& error) {
        http::raise_unreadable(response, error);
    }
    return out;
}

// data.repository.<name> of a one-record answer: the record read by `read`, no record (null,
// empty or missing, as the tree's from_dict reads them), or nothing when the answer is the
// tree's to read.
template <class Record, class Response, class Read>
std::optional<std::optional<Record>> repository_record(const Response& response, std::string_view name, Read read) {
    return read_answer_tape<std::optional<Record>>(response, [&](dom::element root) -> std::optional<Record> {
        const Member node = repository_member(root, name);
        if (!node || vesk_core::helpers::tape::is_empty(*node)) return std::nullopt;
        return read(*node);
    });
}

// data.repository.<connection> of an answer without GraphQL errors: each node read by
// `read` (an empty node as nothing) and the connection's meta.
template <class Record, class Read>
std::pair<std::vector<std::optional<Record>>, http::GithubApiCursorMeta> repository_connection_page(
    dom::element root, std::string_view connection_name, std::int64_t per_page, Read read) {
    namespace tape = vesk_core::helpers::tape;
    const Member connection = repository_member(root, connection_name);
    if (!tape::is_type(connection, dom::element_type::OBJECT)) tape::leave_to_the_tree();
    std::vector<std::optional<Record>> records;
    if (const Member nodes = tape::member_of(connection, "nodes"); tape::is_type(nodes, dom::element_type::ARRAY)) {
        const dom::array list = tape::array_of(*nodes);
        tape::reserve(records, list.size());
        for (const dom::element node : list) {
            records.push_back(tape::is_empty(node) ? std::nullopt : std::optional<Record>(read(node)));
        }
    }
    return {std::move(records), connection_meta(*connection, per_page)};
}

}  // namespace vesk_server_plugins::github::gql::node_tape

namespace vesk_server_plugins::github::gql {

// GQLProjectDetails::mapping of a node's "projectItems" and "projectsV2" (its node_members):
// nothing when neither has a non-empty node. The record tape's reader of the node record.
std::optional<GQLProjectDetails> read_node_record(std::type_identity<GQLProjectDetails>,
                                                  const std::array<node_tape::Member, 2>& members);

}  // namespace vesk_server_plugins::github::gql
