#include "vesk_server_plugins/github/helper/contributions/rest_client.hpp"

#include "vesk_core/helpers/json_tree_cost.hpp"
#include "vesk_core/http_client/page_walk.hpp"
#include "vesk_core/http_client/url_path.hpp"
#include "vesk_server_plugins/github/helper/connect.hpp"
#include "vesk_server_plugins/github/helper/metrics.hpp"

namespace vesk_server_plugins::github::helper::contributions {

using vesk_core::Json;

namespace {
constexpr std::int64_t kPageSize = 100;
// Listings stop here, with a 502, even if GitHub kept naming a next page.
constexpr std::size_t kMaxPages = 100;
}  // namespace

std::string github_time(const handler::model::DateTime& value) {
    return value.zone.empty() ? value.to_string() + "Z" : value.to_string();
}

Json GithubRestClient::get_user(const std::string& login) const {
    return send_request_to_github(auth_scheme_, "users/" + vesk_core::http_client::path_segment("name", login),
                                  Json::object(), nullptr, addresses_)
        .data;
}

std::vector<Json> GithubRestClient::organization_members(const std::string& organization) const {
    std::vector<Json> members;
    const std::string path = "orgs/" + vesk_core::http_client::path_segment("organization", organization) + "/members";
    vesk_core::http_client::PageWalk walk("GitHub", kMaxPages);
    for (std::int64_t page = 1;; ++page) {
        if (page > 1) walk.advance(std::to_string(page));
        auto response = send_request_to_github(auth_scheme_, path, Json{{"per_page", kPageSize}, {"page", page}},
                                               nullptr, addresses_);
        if (!response.data.is_array()) break;
        walk.keep(vesk_core::helpers::json_tree_bytes(response.data));
        for (auto& member : response.data) members.push_back(std::move(member));
        if (!response.pages.count("next")) break;
    }
    return members;
}

std::int64_t GithubRestClient::commit_total(const std::string& full_name, const std::string& author,
                                            const handler::model::DateTime& since,
                                            const handler::model::DateTime& until) const {
    const auto slash = full_name.find('/');
    const std::string path = repository_path(full_name.substr(0, slash), full_name.substr(slash + 1)) + "/commits";
    const auto response = send_request_to_github(
        auth_scheme_, path,
        Json{{"author", author}, {"since", github_time(since)}, {"until", github_time(until)}, {"per_page", 1}},
        nullptr, addresses_);
    // With one commit a page, the last page's number is the total.
    if (const auto last = response.pages.find("last"); last != response.pages.end()) return last->second;
    return response.data.is_array() ? static_cast<std::int64_t>(response.data.size()) : 0;
}

SearchResult GithubRestClient::search_all(const std::string& query) const {
    SearchResult result;
    vesk_core::http_client::PageWalk walk("GitHub", kMaxPages);
    for (std::int64_t page = 1;; ++page) {
        if (page > 1) walk.advance(std::to_string(page));
        auto response = send_request_to_github(auth_scheme_, "search/issues",
                                               Json{{"q", query}, {"per_page", kPageSize}, {"page", page}}, nullptr,
                                               addresses_);
        result.total_count = response.data.value("total_count", std::int64_t{0});
        const Json& items = response.data.contains("items") ? response.data["items"] : Json::array();
        for (const auto& item : items) result.items.push_back(item);
        if (!response.pages.count("next") || items.empty()) break;
    }
    return result;
}

std::int64_t GithubRestClient::search_total(const std::string& query) const {
    const auto response = send_request_to_github(auth_scheme_, "search/issues", Json{{"q", query}, {"per_page", 1}},
                                                 nullptr, addresses_);
    return response.data.value("total_count", std::int64_t{0});
}

}  // namespace vesk_server_plugins::github::helper::contributions
