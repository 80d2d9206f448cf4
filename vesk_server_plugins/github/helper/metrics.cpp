/*
 * Fetches a repository's commit statistics and its contributor list from GitHub. The three
 * statistics functions differ only in the path suffix they hand to one shared helper, which turns
 * the HTTP status into present or absent data. The contributor list instead requests one page and
 * derives the page meta from the answer. Both routes build their address with the two-argument
 * repository_path.
 */
#include "vesk_server_plugins/github/helper/metrics.hpp"

#include "vesk_server_plugins/github/helper/common.hpp"
#include "vesk_server_plugins/github/helper/connect.hpp"
#include "vesk_server_plugins/github/helper/pagination.hpp"
#include "vesk_server_plugins/github/helper/repositories.hpp"

namespace vesk_server_plugins::github::helper {

using vesk_core::Json;

namespace {

constexpr long kAccepted = 202;
constexpr long kNoContent = 204;

// The suffix is appended after the owner and repository have been encoded and is not encoded
// itself, so it must be a fixed text that starts with a slash.
StatisticsAnswer statistics(const std::string& owner, const std::string& repo, const char* suffix,
                            const auth::AuthenticationScheme& auth_scheme, const http::GithubAddresses& addresses) {
    RestOptions options;
    // A 204 answer carries no body, so the request has to allow for an answer without content.
    options.content = http::AnswerContent::may_be_none;
    auto response = send_request_to_github(auth_scheme, repository_path(owner, repo) + suffix, Json::object(), nullptr,
                                           addresses, options);
    // An answer that records no status counts as 200, so its body is passed on as data.
    const long status = response.status_code.value_or(200);
    // 202: still computing, its body means nothing. 204: GitHub sent no body at all.
    if (status == kAccepted || status == kNoContent) return StatisticsAnswer{std::nullopt, status};
    return StatisticsAnswer{std::move(response.data), status};
}

}  // namespace

std::string repository_path(const std::string& owner, const std::string& repo) {
    // The explicit empty string selects the three-argument overload, which builds the path;
    // without it this function would call itself forever.
    return repository_path(owner, repo, std::string());
}

StatisticsAnswer get_all_contributor_commit_activity(const std::string& owner, const std::string& repo,
                                                     const auth::AuthenticationScheme& auth_scheme,
                                                     const http::GithubAddresses& addresses) {
    return statistics(owner, repo, "/stats/contributors", auth_scheme, addresses);
}

StatisticsAnswer get_last_year_commit_activity(const std::string& owner, const std::string& repo,
                                               const auth::AuthenticationScheme& auth_scheme,
                                               const http::GithubAddresses& addresses) {
    return statistics(owner, repo, "/stats/commit_activity", auth_scheme, addresses);
}

StatisticsAnswer get_weekly_commit_count(const std::string& owner, const std::string& repo,
                                         const auth::AuthenticationScheme& auth_scheme,
                                         const http::GithubAddresses& addresses) {
    return statistics(owner, repo, "/stats/participation", auth_scheme, addresses);
}

std::pair<Json, Json> get_repository_contributors(const requests::GetContributorsRequest& request,
                                                  const auth::AuthenticationScheme& auth_scheme,
                                                  const http::GithubAddresses& addresses) {
    // The cleaned values go into both the request and the meta, so the meta describes the page
    // that was really asked for.
    const auto per_page = get_sanitized_per_page(request.per_page);
    const auto page = get_sanitized_page(request.page);
    Json params = Json::object();
    if (request.anon.value_or(false)) params["anon"] = "true";
    params["per_page"] = per_page;
    params["page"] = page;
    const std::string path = repository_path(request.owner, request.repo) + "/contributors";
    auto response = send_request_to_github(auth_scheme, path, params, nullptr, addresses);
    // Anything but an array counts as 0, since the size of an object would be its number of
    // members and not of contributors.
    const auto count = response.data.is_array() ? static_cast<std::int64_t>(response.data.size()) : 0;
    // Path and params are passed along so that a further request for the meta can use the same
    // filter, anon included. The meta is built before the data is moved out below.
    Json meta = create_github_pagination_meta(response.pages, per_page, page, count, path, params, auth_scheme, addresses);
    return {std::move(response.data), std::move(meta)};
}

}  // namespace vesk_server_plugins::github::helper
