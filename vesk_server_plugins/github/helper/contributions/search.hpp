#pragma once
// The older contributor search (superseded by get_user_statistics): resolves the request's
// `name` to a login, counts its commits, pull requests created and merged and issues
// created in its repositories (null: every repository of DEFAULT_OWNER) from `since`
// to `until`, and lists the
// repositories it was active in. Failures are raised with their texts and statuses:
//   no such user                     404 "Could not find GitHub user with name, username, or email: <name>. Please check the input and try again."
//   `since`/`until` no date          400 "Error analyzing contributions: <cause>"
//   anything else                    502 "Error analyzing contributions: <cause>"
#include <optional>
#include <string>
#include <vector>

#include "vesk_server_plugins/auth/scheme_fwd.hpp"
#include "vesk_server_plugins/github/helper/contributions/records.hpp"
#include "vesk_server_plugins/github/http/addresses.hpp"
#include "vesk_server_plugins/github/requests/repositories.hpp"

namespace vesk_server_plugins::github::helper::contributions {

ContributionStats search_contributors(const auth::AuthenticationScheme& auth_scheme,
                                      const http::GithubAddresses& addresses,
                                      const requests::SearchContributorsRequest& request);

}  // namespace vesk_server_plugins::github::helper::contributions
