#include "vesk_server_plugins/github/tasks/project_board.hpp"

#include <stdexcept>

#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/helpers/json_tree_cost.hpp"
#include "vesk_core/http_client/page_walk.hpp"
#include "vesk_core/log/log.hpp"
#include "vesk_server_plugins/common/cache.hpp"
#include "vesk_server_plugins/github/constant.hpp"
#include "vesk_server_plugins/github/gql/connection.hpp"
#include "vesk_server_plugins/github/gql/query_data.hpp"

namespace vesk_server_plugins::github::tasks::get_list_project_items_task {

namespace {

spdlog::logger& board_log() { return vesk_core::log::root(); }

}  // namespace

const std::string& project_items_query() {
    static const std::string query = std::string(gql::PROJECT_ITEM_FRAGMENT) + "\n\n" +
                                     "\n"
                                     "query GetProjectItems($org: String!, $number: Int!, $cursor: String) {\n"
                                     "    organization(login: $org) {\n"
                                     "        projectV2(number: $number) {\n"
                                     "            items(first: 100, after: $cursor) {\n"
                                     "                pageInfo {\n"
                                     "                    hasNextPage\n"
                                     "                    endCursor\n"
                                     "                }\n"
                                     "                nodes {\n"
                                     "                    ...ProjectItemFragment\n"
                                     "                }\n"
                                     "            }\n"
                                     "        }\n"
                                     "    }\n"
                                     "}\n";
    return query;
}

std::vector<ProjectItem> get_items_from_project_process(const std::string& organization, std::int64_t number,
                                                        const auth::AuthenticationScheme& auth_scheme,
                                                        const http::GithubAddresses& addresses,
                                                        const vesk_core::cache::CacheService& cache_service,
                                                        const std::string& key) {
    if (const auto cached = cache_service.get(key); cached && !cached->empty()) {
        const Json stored = common::deserialize_cache_data(*cached);
        if (stored.is_array()) {
            board_log().debug("Retrieved {} items from cache", stored.size());
            std::vector<ProjectItem> items;
            items.reserve(stored.size());
            for (const Json& entry : stored) items.push_back(ProjectItem::from_dict(entry));
            return items;
        }
    }
    std::vector<ProjectItem> items;
    Json variables{{"org", organization}, {"number", number}, {"cursor", nullptr}};
    vesk_core::http_client::PageWalk walk("GitHub", constant::MAX_PROJECT_ITEM_PAGES);
    for (;;) {
        // Any failure on a page fails the load: a partial board is never handed on.
        const Json data = gql::query_github_gql(auth_scheme, project_items_query(), variables, addresses);
        const Json& connection = gql::require_object(data, {"organization", "projectV2", "items"}, "GetProjectItems");
        const Json& page_info = gql::require_object(connection, {"pageInfo"}, "GetProjectItems");
        const auto nodes = connection.find("nodes");
        if (nodes == connection.end() || !nodes->is_array()) {
            throw std::runtime_error("GitHub's GetProjectItems answer holds no item list");
        }
        // An item keeps about what its node held.
        walk.keep(vesk_core::helpers::json_tree_bytes(*nodes));
        for (const Json& node : *nodes) items.push_back(ProjectItem::from_github(node));
        const auto next = page_info.find("hasNextPage");
        if (next == page_info.end() || !next->is_boolean() || !next->get<bool>()) break;
        const auto cursor = page_info.find("endCursor");
        if (cursor == page_info.end() || !cursor->is_string()) {
            throw std::runtime_error("GitHub's GetProjectItems answer gives no new cursor");
        }
        walk.advance(cursor->get_ref<const std::string&>());
        variables["cursor"] = *cursor;
    }
    Json stored = Json::array();
    for (const auto& item : items) stored.push_back(item.model_dump());
    cache_service.set(key, common::serialize_cache_data(stored), constant::GITHUB_PROJECTS_DEFAULT_TTL);
    board_log().debug("Retrieved {} items, cached in {}", items.size(), key);
    return items;
}

}  // namespace vesk_server_plugins::github::tasks::get_list_project_items_task
