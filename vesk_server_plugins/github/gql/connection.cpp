#include "vesk_server_plugins/github/gql/connection.hpp"

#include <optional>

#include "vesk_core/helpers/json_tree_cost.hpp"
#include "vesk_core/http_client/page_walk.hpp"
#include "vesk_core/log/log.hpp"
#include "vesk_server_plugins/github/gql/fragments/base.hpp"
#include "vesk_server_plugins/github/gql/page_arguments.hpp"
#include "vesk_server_plugins/github/gql/query_data.hpp"

namespace vesk_server_plugins::github::gql {

using vesk_core::Json;

const Json& require_object(const Json& data, std::initializer_list<std::string_view> path, std::string_view operation) {
    const Json* at = &data;
    std::string walked;
    for (const auto key : path) {
        if (!walked.empty()) walked += '.';
        walked += key;
        at = &fragments::member(*at, key);
        if (!at->is_object()) throw http::GithubAnswerError(operation, walked, "Input should be an object");
    }
    return *at;
}

Json& require_object(Json& data, std::initializer_list<std::string_view> path, std::string_view operation) {
    return const_cast<Json&>(require_object(static_cast<const Json&>(data), path, operation));
}

http::GithubApiCursorMeta cursor_meta_of(const Json& connection, std::int64_t per_page) {
    const Json& info = fragments::member(connection, "pageInfo");
    const Json& total = fragments::member(connection, "totalCount");
    http::GithubApiCursorMeta meta;
    meta.total = total.is_number_integer() ? total.get<std::int64_t>() : 0;
    meta.total_page = http::GithubApiCursorMeta::page_count(meta.total, per_page);
    meta.has_next = fragments::member(info, "hasNextPage") == true;
    meta.has_prev = fragments::member(info, "hasPreviousPage") == true;
    if (const Json& start = fragments::member(info, "startCursor"); start.is_string()) meta.backwards_cursor = start;
    if (const Json& end = fragments::member(info, "endCursor"); end.is_string()) meta.forwards_cursor = end;
    return meta;
}

std::vector<Json> sweep_connection(const auth::AuthenticationScheme& auth_scheme,
                                   const http::GithubAddresses& addresses, const std::string& document,
                                   const Json& variables, std::initializer_list<std::string_view> path,
                                   std::string_view operation, std::int64_t page_size) {
    std::vector<Json> nodes;
    std::optional<std::string> cursor;
    vesk_core::http_client::PageWalk walk("GitHub");
    while (true) {
        Json page_variables = variables;
        add_page_variables(page_variables, decide_page_arguments(false, page_size, cursor));
        Json data = query_github_gql(auth_scheme, document, page_variables, addresses);
        Json& connection = require_object(data, path, operation);
        if (const auto page = connection.find("nodes"); page != connection.end() && page->is_array()) {
            walk.keep(vesk_core::helpers::json_tree_bytes(*page));
            for (auto& node : *page) nodes.push_back(std::move(node));
        }
        const Json& info = fragments::member(connection, "pageInfo");
        if (fragments::member(info, "hasNextPage") != true) return nodes;
        const Json& end = fragments::member(info, "endCursor");
        if (!end.is_string() || end.get_ref<const std::string&>().empty() || (cursor && *cursor == end)) {
            vesk_core::log::get("github.gql.connection")
                ->warn("{} repeated its end cursor; the sweep stops after {} nodes", operation, nodes.size());
            return nodes;
        }
        walk.advance(end.get_ref<const std::string&>());
        cursor = end.get<std::string>();
    }
}

}  // namespace vesk_server_plugins::github::gql
