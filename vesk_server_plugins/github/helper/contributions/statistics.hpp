#pragma once
// The contribution statistics of one login, a list of logins or an organisation's
// members over one period: one contributions query per user (cached by that service),
// each requested kind summed by its calculator. Keys are the logins as given (or as the
// member list gives them), first place kept for a repeated login.
//
// Refusals, all before GitHub is asked, in this order:
//   neither users nor organisation       400 "Either username or organization must be provided"
//   `since` or `until` missing           400 "<field> is required: the start/end date ..."
// Any failure of GitHub ends the call: no partial statistics.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "vesk_core/host_fwd.hpp"
#include "vesk_server_plugins/auth/scheme_fwd.hpp"
#include "vesk_server_plugins/github/gql/contributions.hpp"
#include "vesk_server_plugins/github/helper/contributions/records.hpp"
#include "vesk_server_plugins/github/http/addresses.hpp"
#include "vesk_server_plugins/github/requests/statistics.hpp"

namespace vesk_server_plugins::github::helper::contributions {

using requests::Usernames;
// The member logins of an organisation, in GitHub's order.
using OrganizationMembers = std::function<std::vector<std::string>(const std::string& organization)>;
// Login -> statistics, in the order the users were processed.
using UserStatistics = std::vector<std::pair<std::string, UserContributionStats>>;

// The request's organization, username, since, until and statistics are read; its
// breakdown switches shape the answer the route gives.
UserStatistics get_user_statistics(const auth::AuthenticationScheme& auth_scheme,
                                   const vesk_core::cache::CacheService& cache_service,
                                   const http::GithubAddresses& addresses, const requests::StatisticsRequest& query,
                                   const OrganizationMembers& organization_members);

}  // namespace vesk_server_plugins::github::helper::contributions
