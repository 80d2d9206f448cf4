#pragma once
// Helpers several GitHub operations share: repository resolution, item counts, date
// reading and page sanitising. The last three, and the repository path, are defined
// below the operations (base/item_counts, base/dates, base/page_bounds,
// http/full_name_path), where the records, queries and tasks include them; this module
// exports them to the operations.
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
#include "vesk_server_plugins/auth/scheme_fwd.hpp"
#include "vesk_server_plugins/github/base/dates.hpp"
#include "vesk_server_plugins/github/base/item_counts.hpp"
#include "vesk_server_plugins/github/base/page_bounds.hpp"
#include "vesk_server_plugins/github/http/addresses.hpp"
#include "vesk_server_plugins/github/http/full_name_path.hpp"

namespace vesk_server_plugins::github::helper {

using handler::model::DateTime;

using base::convert_to_datetime;
using base::count_items;
using base::get_sanitized_page;
using base::get_sanitized_per_page;
using base::parse_date;
using http::full_name_path;

// DEFAULT_OWNER followed by "/*".
std::string wildcard_repository_name();

std::vector<std::string> resolve_repositories(const std::optional<std::vector<std::string>>& repositories);
// The refusal resolve_repositories gives, alone: for a caller that asks GitHub other
// things before it resolves the names.
void check_repository_names(const std::vector<std::string>& repositories);

// GitHub's repository objects, in the order of the resolved names.
std::vector<vesk_core::Json> get_repository_objects(const auth::AuthenticationScheme& auth_scheme,
                                                    const http::GithubAddresses& addresses,
                                                    const std::optional<std::vector<std::string>>& repository_names);

// The full names of an organisation's repositories, for a road that fans out over them:
// each page's records are dropped once their names are taken, and only the names are kept
// (charged to the call, as a walk keeps what it carries). What was read before a failure
// (logged; a page cap or a limit of the call included), whose text is `stopped`; a call the
// process's budget stopped ends with its ServerBusy.
struct OrganizationRepositoryNames {
    std::vector<std::string> names;
    std::string stopped;
};
OrganizationRepositoryNames get_organization_repository_names(const auth::AuthenticationScheme& auth_scheme,
                                                              const http::GithubAddresses& addresses,
                                                              const std::string& organization);

// Every repository of an organisation; what was read before a failure (logged), a page
// cap reached included.
std::vector<vesk_core::Json> get_organization_repositories(const auth::AuthenticationScheme& auth_scheme,
                                                           const http::GithubAddresses& addresses,
                                                           const std::string& organization);

}  // namespace vesk_server_plugins::github::helper
