#pragma once
// One page of GitHub's issue search restricted to issues or to pull requests:
// GET /search/issues with q = "(" + query + ") AND " + the qualifier, then sort and
// order when given, the sanitised page and page size, and advanced_search "true".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vesk_server_plugins/auth/scheme_fwd.hpp"
#include "vesk_server_plugins/github/entities/response.hpp"
#include "vesk_server_plugins/github/http/addresses_fwd.hpp"
#include "vesk_server_plugins/github/requests/issue.hpp"

namespace vesk_server_plugins::github::helper {

// Search type of github search.
enum class SearchType { IS_ISSUE, IS_PR };
constexpr std::string_view to_string(SearchType type) noexcept { return type == SearchType::IS_ISSUE ? "is:issue" : "is:pr"; }

entities::GithubAPIResponse github_search(const requests::GithubSearchIssuePrRequest& request, SearchType search_type,
                                          const auth::AuthenticationScheme& auth_scheme,
                                          const http::GithubAddresses& addresses);

}  // namespace vesk_server_plugins::github::helper
