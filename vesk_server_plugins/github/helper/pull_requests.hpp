#pragma once
// Pull requests of one repository over REST, in GitHub's full media type
// ("application/vnd.github.full+json"), handed back as GitHub gives them: a page with
// GitHub's own filters (absent ones left out, an empty text sent) and one by number.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/auth/scheme_fwd.hpp"
#include "vesk_server_plugins/github/entities/response.hpp"
#include "vesk_server_plugins/github/http/addresses_fwd.hpp"

namespace vesk_server_plugins::github::helper {

inline constexpr const char* GITHUB_FULL_MEDIA_TYPE = "application/vnd.github.full+json";

struct PullRequestListFilters {
    std::optional<std::string> state, head, base, sort, direction;
    std::optional<std::int64_t> per_page, page;
};

std::pair<vesk_core::Json, vesk_core::Json> get_pull_requests(const std::string& owner, const std::string& repo,
                                                              const auth::AuthenticationScheme& auth_scheme,
                                                              const http::GithubAddresses& addresses,
                                                              const PullRequestListFilters& filters = {});

entities::GithubAPIResponse get_pull_request(const std::string& owner, const std::string& repo, std::int64_t pull_number,
                                             const auth::AuthenticationScheme& auth_scheme,
                                             const http::GithubAddresses& addresses);

}  // namespace vesk_server_plugins::github::helper
