#include "vesk_server_plugins/github/helper/contributions/rest_client.hpp"

#include <limits>

#include "vesk_core/helpers/json_tree_cost.hpp"
#include "vesk_core/http_client/page_walk.hpp"
#include "vesk_core/http_client/url_path.hpp"
#include "vesk_server_plugins/github/helper/connect.hpp"
#include "vesk_server_plugins/github/helper/metrics.hpp"
#include "vesk_server_plugins/github/http/answer_error.hpp"

namespace vesk_server_plugins::github::helper::contributions {

using vesk_core::Json;

namespace {
constexpr std::int64_t kPageSize = 100;
// Listings stop here, with a 502, even if GitHub kept naming a next page.
constexpr std::size_t kMaxPages = 100;
constexpr const char* kIssueSearch = "issue search";

// A member the reads below rely on: missing or of another type is GitHub's fault.
const Json& search_member(const Json& answer, const char* member, bool (Json::*is_kind)() const noexcept,
                          const char* reason) {
    const auto found = answer.is_object() ? answer.find(member) : answer.end();
    if (!answer.is_object()) throw http::GithubAnswerError(kIssueSearch, "(record)", "Input should be an object");
    if (found == answer.end()) throw http::GithubAnswerError(kIssueSearch, member, "Field required");
    if (!((*found).*is_kind)()) throw http::GithubAnswerError(kIssueSearch, member, reason);
    return *found;
}

std::int64_t search_total_of(const Json& answer) {
    const Json& total = search_member(answer, "total_count", &Json::is_number_integer, "Input should be a valid integer");
    if (total.is_number_unsigned() && total.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        throw http::GithubAnswerError(kIssueSearch, "total_count", "Input should be a valid integer");
    }
    return total.get<std::int64_t>();
}

}  // namespace

const std::string& github_text(const Json& record, const char* record_name, const char* member) {
    const auto found = record.is_object() ? record.find(member) : record.end();
    if (!record.is_object()) throw http::GithubAnswerError(record_name, "(record)", "Input should be an object");
    if (found == record.end()) throw http::GithubAnswerError(record_name, member, "Field required");
    if (!found->is_string()) throw http::GithubAnswerError(record_name, member, "Input should be a valid string");
    return found->get_ref<const std::string&>();
}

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
        if (!response.data.is_array()) {
            throw http::GithubAnswerError("organization members", "(record)", "Input should be a valid list");
        }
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
        result.total_count = search_total_of(response.data);
        const Json& items = search_member(response.data, "items", &Json::is_array, "Input should be a valid list");
        for (const auto& item : items) result.items.push_back(item);
        if (!response.pages.count("next") || items.empty()) break;
    }
    return result;
}

std::int64_t GithubRestClient::search_total(const std::string& query) const {
    const auto response = send_request_to_github(auth_scheme_, "search/issues", Json{{"q", query}, {"per_page", 1}},
                                                 nullptr, addresses_);
    return search_total_of(response.data);
}

}  // namespace vesk_server_plugins::github::helper::contributions
