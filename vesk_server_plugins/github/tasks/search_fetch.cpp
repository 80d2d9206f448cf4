#include "vesk_server_plugins/github/tasks/search_fetch.hpp"

#include <stdexcept>

#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/helpers/json_tree_cost.hpp"
#include "vesk_core/http_client/page_walk.hpp"
#include "vesk_core/http_client/url_path.hpp"
#include "vesk_core/log/log.hpp"
#include "vesk_core/log/log_text.hpp"
#include "vesk_core/threading/call_budget.hpp"
#include "vesk_server_plugins/common/cache.hpp"
#include "vesk_server_plugins/github/constant.hpp"
#include "vesk_server_plugins/github/gql/project_details.hpp"
#include "vesk_server_plugins/github/http/rest_call.hpp"
#include "vesk_server_plugins/handler/model/model.hpp"

namespace vesk_server_plugins::github::tasks {

namespace {

std::shared_ptr<spdlog::logger> search_fetch_log() { return vesk_core::log::get("github.tasks.search"); }

std::string repository_path(const RepositoryName& repository) {
    return "/repos/" + vesk_core::http_client::path_segment("repositories", repository.owner) + "/" +
           vesk_core::http_client::path_segment("repositories", repository.name);
}

}  // namespace

RepositoryName split_repository(const std::string& repository) {
    const auto slash = repository.find('/');
    if (slash == std::string::npos || repository.find('/', slash + 1) != std::string::npos || slash == 0 ||
        slash + 1 == repository.size()) {
        throw std::invalid_argument("Repository name must be owner/name: " + repository);
    }
    return {repository.substr(0, slash), repository.substr(slash + 1)};
}

void look_up_repository(const auth::AuthenticationScheme& credential, const http::GithubAddresses& addresses,
                        const RepositoryName& repository) {
    http::send_request_to_github(credential, repository_path(repository), Json::object(), nullptr, addresses);
}

Json list_every_page(const auth::AuthenticationScheme& credential, const http::GithubAddresses& addresses,
                     const RepositoryName& repository, const std::string& listing, const Json& query) {
    Json items = Json::array();
    const std::string path = repository_path(repository) + "/" + listing;
    vesk_core::http_client::PageWalk walk("GitHub");
    for (std::int64_t page = 1;; ++page) {
        if (page > 1) walk.advance(std::to_string(page));
        Json params = query;
        params["per_page"] = constant::MAXIMUM_ITEM_PER_PAGE;
        params["page"] = page;
        auto answer = http::send_request_to_github(credential, path, params, nullptr, addresses);
        if (!answer.data.is_array()) throw std::runtime_error("GitHub's " + listing + " listing is not a list");
        walk.keep(vesk_core::helpers::json_tree_bytes(answer.data));
        for (auto& item : answer.data) items.push_back(std::move(item));
        const auto next = answer.pages.find("next");
        if (answer.data.empty() || next == answer.pages.end() || next->second <= page) break;
    }
    return items;
}

std::pair<Json, Json> cached_fetch_step(const vesk_core::cache::CacheService& cache, const std::string& key,
                                        std::int64_t ttl_seconds, const std::function<Json()>& fetch,
                                        const std::string& what, const std::string& repository, Json empty) {
    try {
        if (const auto stored = cache.get(key); stored && !stored->empty()) {
            return {common::deserialize_cache_data(*stored), nullptr};
        }
        Json value = fetch();
        cache.set(key, common::serialize_cache_data(value), ttl_seconds);
        return {std::move(value), nullptr};
    } catch (const std::exception& error) {
        // A call the process has no room for is 503, not one repository's error.
        vesk_core::threading::rethrow_server_stop();
        search_fetch_log()->error("{}{}: {}", what, repository, vesk_core::log::log_text_of(error));
        return {std::move(empty), error.what()};
    }
}

Json rebuild_project_details(const Json& map) {
    if (!map.is_object()) throw std::invalid_argument("project details are not a mapping");
    Json rebuilt = Json::object();
    for (const auto& [number, details] : map.items()) {
        rebuilt[number] = details.is_null()
                              ? Json(nullptr)
                              : handler::model::model_to_json(
                                    handler::model::parse<gql::GQLProjectDetails>(details, Json::array({number})));
    }
    return rebuilt;
}

Json fetch_error(const Json& listing_error, const Json& project_details_error) {
    if (listing_error.is_string() && !listing_error.get_ref<const std::string&>().empty()) return listing_error;
    return project_details_error;
}

Json repositories_of(const Json& results) {
    Json repositories = Json::array();
    if (!results.is_array()) return repositories;
    for (const auto& result : results) {
        if (result.is_array() && !result.empty() && result[0].is_string()) repositories.push_back(result[0]);
    }
    return repositories;
}

}  // namespace vesk_server_plugins::github::tasks
