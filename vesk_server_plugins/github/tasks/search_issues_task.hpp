#pragma once
// Issues helpers: the worker half of the multi-repository issue search.
//
// fetch_repo_issues_data (one per repository) lists the repository's issues oldest
// first by creation from `since` on, optionally with every issue's Projects V2 details,
// keeps both in the cache for an hour (github::issues ... keys below) and returns the
// 4-tuple of search_common.hpp. process_repo_issues (the chord's callback) keeps the
// real issues created inside [since 00:00:00 UTC, until 23:59:59 UTC], builds one record
// of the requested fields per issue, sorts them by the search's order, counts them per
// creator and per assignee and POSTs the payload to the callback URLs.
//
// The parameter map (build_search_issue_parameters) is what the dispatching operation
// and every task key their cache entries by: its date-times are texts
// (parameter_datetime_text), so the copy that crossed the queue hashes the same.
//
// The keys, signatures, fetch task and aggregation are SearchTask (search_task.hpp) over
// this search's kind; the vocabularies are in search_issue_vocabulary.hpp.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/host_fwd.hpp"
#include "vesk_core/tasks/signature.hpp"
#include "vesk_server_plugins/github/base/direction.hpp"
#include "vesk_server_plugins/github/tasks/search_common.hpp"
#include "vesk_server_plugins/github/tasks/search_issue_vocabulary.hpp"

namespace vesk_server_plugins::github::tasks::search_issues_task {

using base::Direction;

inline constexpr std::string_view FETCH_REPO_ISSUES_DATA_TASK =
    "vesk_server_plugins.github.tasks.search_issues_task.fetch_repo_issues_data";
inline constexpr std::string_view PROCESS_REPO_ISSUES_TASK =
    "vesk_server_plugins.github.tasks.search_issues_task.process_repo_issues";
// The chord's error hook: POSTs the no-records payload with the failure as its error.
inline constexpr std::string_view REPORT_SEARCH_ISSUES_FAILURE_TASK =
    "vesk_server_plugins.github.tasks.search_issues_task.report_search_issues_failure";

// The given filters of one search; the dispatching operation fills in sort UPDATED and
// direction DESC when the caller gives none.
struct IssueSearchParameters {
    std::optional<DateTime> since;
    std::optional<DateTime> until;
    std::optional<IssueState> state;
    std::optional<std::string> creator;
    std::optional<IssueOrderBy> sort;
    std::optional<Direction> direction;
    std::optional<std::vector<std::string>> labels;
    std::optional<std::string> assignee;
    std::optional<std::int64_t> milestone;
};

// The parameter map: only given entries, in the order of the struct; enumerations as
// their texts, date-times as parameter_datetime_text.
Json build_search_issue_parameters(const IssueSearchParameters& parameters);

// A copy with "sort" "created" and "direction" "asc" (kept in place, else appended) and
// without "until".
Json get_fetch_repo_parameters(const Json& parameters);

// github::issues / search_issue_repo_issue / digest / repository / parameter digest.
std::string create_search_issue_key(const std::string& encrypted_token, const std::string& repository,
                                    const Json& parameters);
// github::issues / search_issue_repo_project_details / digest / repository.
std::string create_search_issue_project_details_key(const std::string& encrypted_token, const std::string& repository);
// github::issues / search_issue_auth / digest / dispatch time.
std::string create_search_issue_auth_key(const std::string& encrypted_token, const std::string& dispatch_time);

// The fields as texts, in order ("url" is not added here).
Json issue_fields_json(const std::vector<IssueFields>& fields);

// Signatures the dispatching operation sends: one fetch per repository (keyword
// arguments), the aggregation as the chord's callback (the queue puts the tuples in
// front), the aggregation with the tuples for the in-process road, and the error hook.
vesk_core::tasks::Signature fetch_repo_issues_signature(const std::string& auth_key, const std::string& encrypted_token,
                                                        const std::string& repository, const Json& parameters,
                                                        bool query_project_details);
vesk_core::tasks::Signature process_repo_issues_signature(const Json& fields, const Json& parameters, bool summarize,
                                                          const Json& callback_urls);
vesk_core::tasks::Signature process_repo_issues_signature(Json results, const Json& fields,
                                                          const Json& parameters, bool summarize,
                                                          const Json& callback_urls);
vesk_core::tasks::Signature report_search_issues_failure_signature(const std::vector<std::string>& repositories,
                                                                   const Json& fields, const Json& callback_urls);

// Task bodies (arguments bound by name).
Json fetch_repo_issues_data(vesk_core::tasks::Task& task, const Json& arguments);
Json process_repo_issues(vesk_core::tasks::Task& task, const Json& arguments);
Json report_search_issues_failure(vesk_core::tasks::Task& task, const Json& arguments);

// The pieces of the aggregation, open to tests.
// One record of `fields` from a raw issue; throws for a member of the wrong kind.
Json extract_issue_data(const Json& issue, const std::string& repository, const Json& project_details,
                        const Json& fields);
// Sorts in place by "updated_at" for "updated", else "created_at"; stable; descending
// for "desc".
void sort_search_issues(std::vector<Json>& records, const Json& sort, const Json& direction);
// The payload (before any POST) of the tuples.
Json aggregate_issues(const Json& results, const Json& fields, const Json& parameters, bool summarize);
// The payload for no records with `error` as the only error.
Json issue_failure_payload(const Json& repositories, const Json& fields, const std::string& error);

}  // namespace vesk_server_plugins::github::tasks::search_issues_task
