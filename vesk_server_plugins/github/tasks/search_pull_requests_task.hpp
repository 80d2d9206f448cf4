#pragma once
// Pull Request Task Helpers: the worker half of the multi-repository pull-request search.
//
// fetch_repo_pull_requests_data (one per repository) lists the repository's pull
// requests newest first (by last update when the search has a merged filter, else by
// creation), optionally with every pull request's Projects V2 details, keeps both in the
// cache for an hour and returns the 4-tuple of search_common.hpp.
// process_repo_pull_requests (the chord's callback) keeps the pull requests that pass
// the merged, draft, author, labels and date checks, in walk order, builds one record of
// the requested fields per pull request, counts them per author and per assignee and
// POSTs the payload to the callback URLs.
//
// The parameter map carries its dates as "%Y-%m-%d" texts; the list key hashes only
// state, sort and direction, so it cannot change on the way through the queue.
//
// The keys, signatures, fetch task and aggregation are SearchTask (search_task.hpp) over
// this search's kind; the vocabularies are in search_pull_request_vocabulary.hpp.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/host_fwd.hpp"
#include "vesk_core/tasks/signature.hpp"
#include "vesk_server_plugins/github/base/direction.hpp"
#include "vesk_server_plugins/github/tasks/search_common.hpp"
#include "vesk_server_plugins/github/tasks/search_pull_request_vocabulary.hpp"

namespace vesk_server_plugins::github::tasks::search_pull_requests_task {

using base::Direction;

inline constexpr std::string_view FETCH_REPO_PULL_REQUESTS_DATA_TASK =
    "vesk_server_plugins.github.tasks.search_pull_requests_task.fetch_repo_pull_requests_data";
inline constexpr std::string_view PROCESS_REPO_PULL_REQUESTS_TASK =
    "vesk_server_plugins.github.tasks.search_pull_requests_task.process_repo_pull_requests";
inline constexpr std::string_view REPORT_SEARCH_PULL_REQUESTS_FAILURE_TASK =
    "vesk_server_plugins.github.tasks.search_pull_requests_task.report_search_pull_requests_failure";

inline constexpr const char* MERGED_NEEDS_SINCE = "Merged filter requires a 'since' date";

struct PullRequestSearchParameters {
    std::optional<bool> merged;
    std::optional<bool> draft;
    std::optional<std::string> author;
    std::optional<std::vector<std::string>> labels;
    // "%Y-%m-%d" texts.
    std::optional<std::string> since;
    std::optional<std::string> until;
    std::optional<PrState> state;
    std::optional<PrOrderBy> sort;
    std::optional<Direction> direction;
};

Json build_search_pull_request_parameters(const PullRequestSearchParameters& parameters);

// {"state"? , "sort": "updated" when "merged" is present else "created", "direction": "desc"}.
Json get_fetch_repo_parameters(const Json& parameters);

// github::pull_requests / digest / repository / parameter digest.
std::string create_search_pull_request_key(const std::string& encrypted_token, const std::string& repository,
                                           const Json& parameters);
// github::pull_requests / digest / repository.
std::string create_search_pull_request_project_details_key(const std::string& encrypted_token,
                                                           const std::string& repository);
// github::pull_requests / search_pr_auth / digest / dispatch time.
std::string create_search_pr_auth_key(const std::string& encrypted_token, const std::string& dispatch_time);

Json pull_request_fields_json(const std::vector<PullRequestFields>& fields);

vesk_core::tasks::Signature fetch_repo_pull_requests_signature(const std::string& auth_key,
                                                               const std::string& encrypted_token,
                                                               const std::string& repository, const Json& parameters,
                                                               bool query_project_details);
vesk_core::tasks::Signature process_repo_pull_requests_signature(const Json& fields, const Json& parameters,
                                                                 bool summarize, const Json& callback_urls);
vesk_core::tasks::Signature process_repo_pull_requests_signature(Json results, const Json& fields,
                                                                 const Json& parameters, bool summarize,
                                                                 const Json& callback_urls);
vesk_core::tasks::Signature report_search_pull_requests_failure_signature(const std::vector<std::string>& repositories,
                                                                          const Json& fields,
                                                                          const Json& callback_urls);

Json fetch_repo_pull_requests_data(vesk_core::tasks::Task& task, const Json& arguments);
Json process_repo_pull_requests(vesk_core::tasks::Task& task, const Json& arguments);
Json report_search_pull_requests_failure(vesk_core::tasks::Task& task, const Json& arguments);

// The pieces of the aggregation, open to tests.
bool is_pr_valid(const Json& pr, const Json& filters);
Json extract_pr_data(const Json& pr, const std::string& repository, const Json& project_details, const Json& fields);
Json aggregate_pull_requests(const Json& results, const Json& fields, const Json& parameters, bool summarize);
Json pull_request_failure_payload(const Json& repositories, const Json& fields, const std::string& error);

}  // namespace vesk_server_plugins::github::tasks::search_pull_requests_task
