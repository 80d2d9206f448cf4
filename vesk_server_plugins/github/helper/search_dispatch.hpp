#pragma once
// The issue and pull-request searches over several repositories, each on one of three
// roads:
//   cached      every repository's results (and project details when asked) are in the
//               cache for this credential and these parameters: the aggregation runs in
//               the request (POSTing to the callback URLs) and the pair is answered;
//   worker      something is missing and a worker answers: the token is sealed for the
//               workers (3600 s, a key of its own per call), a chord of one fetch per
//               repository and the aggregation starts with the failure hook as on_error,
//               and nothing is answered (the route says {"is_processing": true});
//   in request  no worker: the fetches, then the aggregation, run in the request.
// Before anything is read, written or queued: the repositories resolve ("No repositories
// specified or could be resolved", 400), a pull-request search with `merged` needs a
// `since` ("Merged filter requires a 'since' date", 400), and the dates read as the
// request models read them ("%Y-%m-%d", one-digit months and days too).
// Issues: sort "updated" and direction "desc" when not given; fields all CORE_FIELDS
// when none, else a copy with "url" appended. Pull requests: a true `merged` sorts by
// "updated"; direction "desc" when not given; fields number, title, url when none.
// A search without `fields` whose response_fields name search fields selects those, in
// their order, so the records hold what the caller asked to see, also those the
// callbacks receive (dotted paths name no field and drop out).
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/host_fwd.hpp"
#include "vesk_server_plugins/auth/scheme_fwd.hpp"
#include "vesk_server_plugins/github/helper/model/common.hpp"
#include "vesk_server_plugins/github/requests/issue.hpp"
#include "vesk_server_plugins/github/requests/pull_requests.hpp"
#include "vesk_server_plugins/github/tasks/search_issue_vocabulary.hpp"
#include "vesk_server_plugins/github/tasks/search_pull_request_vocabulary.hpp"

namespace vesk_server_plugins::github::helper {

using SearchAnswer = std::optional<std::pair<vesk_core::Json, vesk_core::Json>>;

// Nothing on the worker road.
SearchAnswer search_issues(const auth::AuthenticationScheme& auth_scheme, const vesk_core::cache::CacheService& cache,
                           const vesk_core::ConfigService& config, const requests::SearchIssuesRequest& request);
SearchAnswer search_pull_requests(const auth::AuthenticationScheme& auth_scheme,
                                  const vesk_core::cache::CacheService& cache, const vesk_core::ConfigService& config,
                                  const requests::SearchPullRequestsRequest& request);

std::vector<tasks::search_issues_task::IssueFields> resolve_search_issues_fields(
    const std::optional<std::vector<tasks::search_issues_task::IssueFields>>& fields);
std::vector<tasks::search_pull_requests_task::PullRequestFields> resolve_search_pull_request_fields(
    const std::optional<std::vector<tasks::search_pull_requests_task::PullRequestFields>>& fields);

}  // namespace vesk_server_plugins::github::helper
