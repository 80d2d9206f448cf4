#pragma once
// A repository's commit statistics and contributor list over GitHub's REST API.
//
// Statistics (/stats/contributors, /stats/commit_activity, /stats/participation): one GET,
// GitHub's body and status as a pair. GitHub computes these on demand: 202 while it does
// (the pair is (absent, 202), the body not looked at), 204 when there is nothing to
// compute, e.g. an empty repository (absent, 204). No waiting, no retry: the caller
// decides. The contributor list: one page with its page meta (one more request when the
// page is not the last). Owner and repository each fill one encoded path segment.
// GitHub's error answers raise GithubApiError unchanged.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/auth/scheme_fwd.hpp"
#include "vesk_server_plugins/github/requests/repositories.hpp"
#include "vesk_server_plugins/github/http/addresses.hpp"

namespace vesk_server_plugins::github::helper {

struct StatisticsAnswer {
    std::optional<vesk_core::Json> data;  // absent for 202 and 204
    long status = 200;
};

StatisticsAnswer get_all_contributor_commit_activity(const std::string& owner, const std::string& repo,
                                                     const auth::AuthenticationScheme& auth_scheme,
                                                     const http::GithubAddresses& addresses);
StatisticsAnswer get_last_year_commit_activity(const std::string& owner, const std::string& repo,
                                               const auth::AuthenticationScheme& auth_scheme,
                                               const http::GithubAddresses& addresses);
StatisticsAnswer get_weekly_commit_count(const std::string& owner, const std::string& repo,
                                         const auth::AuthenticationScheme& auth_scheme,
                                         const http::GithubAddresses& addresses);

// (GitHub's contributor objects, page meta). GitHub reads any anon value as true: a
// true `anon` is sent as "true", false as no value at all.
std::pair<vesk_core::Json, vesk_core::Json> get_repository_contributors(const requests::GetContributorsRequest& request,
                                                                        const auth::AuthenticationScheme& auth_scheme,
                                                                        const http::GithubAddresses& addresses);

// "repos/<owner>/<repo>", each part one path segment (everything outside RFC 3986's
// unreserved characters percent-encoded; empty, "." and ".." refused, 422 naming "owner"
// or "repo").
std::string repository_path(const std::string& owner, const std::string& repo);

}  // namespace vesk_server_plugins::github::helper
