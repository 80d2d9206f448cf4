#pragma once
// Helpers several GitHub operations share: repository resolution, item counts, date
// reading and page sanitising.
//
// Repositories: a full name ("owner/name") stays, a bare name belongs to DEFAULT_OWNER,
// and no list at all means every repository of DEFAULT_OWNER (the wildcard
// "QELT-ADMIN/*"). Each named repository is fetched by its full name
// (GET /repos/{owner}/{repo}, each part one encoded path segment), so repositories of
// personal accounts resolve as well as those of organisations; the organisation's
// listing is read 100 a page, at most PageWalk's kDefaultMaxPages pages. A name that
// cannot be fetched is logged and left out; a name with an empty, "." or ".." part
// would call another resource and is refused when resolved (422 naming "repositories").
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/github/http/addresses.hpp"
#include "vesk_server_plugins/handler/model/date_time.hpp"

namespace vesk_server_plugins::auth {
class AuthenticationScheme;
}

namespace vesk_server_plugins::github::helper {

using handler::model::DateTime;

// DEFAULT_OWNER followed by "/*".
std::string wildcard_repository_name();

std::vector<std::string> resolve_repositories(const std::optional<std::vector<std::string>>& repositories);
// The refusal resolve_repositories gives, alone: for a caller that asks GitHub other
// things before it resolves the names.
void check_repository_names(const std::vector<std::string>& repositories);

// "repos/<owner>/<name>" of a full name, split at its first "/", each part one path
// segment; a part that is empty, "." or ".." would call another resource:
// vesk_core::RequestValidationError (422) naming "repositories".
std::string full_name_path(const std::string& full_name);

// GitHub's repository objects, in the order of the resolved names.
std::vector<vesk_core::Json> get_repository_objects(const auth::AuthenticationScheme& auth_scheme,
                                                    const http::GithubAddresses& addresses,
                                                    const std::optional<std::vector<std::string>>& repository_names);

// Every repository of an organisation; what was read before a failure (logged), a page
// cap reached included.
std::vector<vesk_core::Json> get_organization_repositories(const auth::AuthenticationScheme& auth_scheme,
                                                           const http::GithubAddresses& addresses,
                                                           const std::string& organization);

// Value of `key` -> {"total_items", "repositories" (sorted)}, most items first, ties in
// first-met order. `items` is an array of objects.
vesk_core::Json count_items(const vesk_core::Json& items, const std::string& key = "author");

// Nothing for absent or empty text; vesk_core::ValueError for text that is not ISO 8601.
std::optional<DateTime> convert_to_datetime(const std::optional<std::string>& date_str);

// The lenient reading of a date from GitHub data or a filter: a date-time, a date text
// or nothing; `default_value` (logged) for anything unreadable.
std::optional<DateTime> parse_date(const vesk_core::Json& date_value,
                                   const std::optional<DateTime>& default_value = std::nullopt);

std::int64_t get_sanitized_per_page(std::optional<std::int64_t> per_page = std::nullopt);
std::int64_t get_sanitized_page(std::optional<std::int64_t> page = std::nullopt);

}  // namespace vesk_server_plugins::github::helper
