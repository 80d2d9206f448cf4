#pragma once
// Background task for retrieving all PR commits from GitHub repositories.
//
// A commit search over several repositories runs as one chord: get_all_pr_commits_task
// (one per repository) walks the repository's pull requests that match the author and
// the creation-date range, keeps every commit once by its sha (the pull request met
// first wins) and leaves the whole commit records in the cache; handle_chord_result
// gathers the entries in repository order, takes the search's callback URLs (one atomic
// cache step, so two finishers never both deliver) and POSTs
//   {"data": [{"repositories", "total_commits", "commits", "author_commit_counts"?}, errors]}
// with one error text per repository whose entry is missing. When a member fails for
// good the chord's error hook POSTs the same body for no records with the failure's
// text, so no caller waits for ever.
//
// Entries hold every extractable field plus "pr_number", "pr_state" and "repository";
// the answer selects the search's fields (commit_search_answer). Every key carries the
// digest of the caller's token, which the task learns from the credential hand-off
// ("auth:<context id>", 300 s, sealed under COMMIT_HAND_OFF_KEY_LABEL) before its cache
// check.
//
// The module's parts, each with one job: the field vocabulary (commit_fields.hpp), the
// search text (commit_search_query.hpp), the commit record (commit_records.hpp), the
// GitHub walk (pull_request_commit_walk.hpp), the filters' transport form
// (commit_search_filters.hpp) and the answer with its delivery
// (commit_search_answer.hpp). This header gives them all with the tasks.
#include <string>
#include <string_view>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/host_fwd.hpp"
#include "vesk_core/tasks/signature.hpp"
#include "vesk_server_plugins/auth/scheme_fwd.hpp"
#include "vesk_server_plugins/github/tasks/commit_fields.hpp"
#include "vesk_server_plugins/github/tasks/commit_records.hpp"
#include "vesk_server_plugins/github/tasks/commit_search_answer.hpp"
#include "vesk_server_plugins/github/tasks/commit_search_filters.hpp"
#include "vesk_server_plugins/github/tasks/commit_search_query.hpp"

namespace vesk_server_plugins::github::tasks::get_all_pr_commits_task {

using vesk_core::Json;
using entities::SearchFilters;

inline constexpr std::string_view GET_ALL_PR_COMMITS_TASK =
    "vesk_server_plugins.github.tasks.get_all_pr_commits_task.get_all_pr_commits_task";
inline constexpr std::string_view HANDLE_CHORD_RESULT_TASK =
    "vesk_server_plugins.github.tasks.get_all_pr_commits_task.handle_chord_result";
inline constexpr std::string_view GET_ALL_PR_COMMITS_TASK_CHORD =
    "vesk_server_plugins.github.tasks.get_all_pr_commits_task.get_all_pr_commits_task_chord";
// The chord's error hook (not one of the package's three tasks; registered beside them).
inline constexpr std::string_view COMMIT_SEARCH_FAILED_TASK =
    "vesk_server_plugins.github.tasks.get_all_pr_commits_task.commit_search_failed";

// The hand-off of the commit search is sealed under this label's key.
inline constexpr std::string_view COMMIT_HAND_OFF_KEY_LABEL = "github.commits.hand_off";
// Seconds each callback POST may take; the chord binds it to the callback.
inline constexpr int CALLBACK_TIMEOUT_SECONDS = 5;

// Seals the credential's JSON form under "auth:<context id>" for 300 s.
void save_commit_search_credential(const vesk_core::cache::CacheService& cache, const vesk_core::ConfigService& config,
                                   const std::string& context_id, const auth::AuthenticationScheme& auth_scheme);
// The token of that hand-off; common::CredentialHandOffError when it is absent or does
// not open, vesk_core::ValueError for a credential of another type.
std::string load_commit_search_token(const vesk_core::cache::CacheService& cache, const vesk_core::ConfigService& config,
                                     const std::string& context_id);

// Signatures: one repository's collection (context id, repository, filters), the chord
// task (context id, repositories, filters, summarize), and the callback bound to
// (repositories, filters, summarize, 5).
vesk_core::tasks::Signature commit_collection_signature(const std::string& context_id, const std::string& repository,
                                                        const Json& filters);
vesk_core::tasks::Signature commit_chord_signature(const std::string& context_id,
                                                   const std::vector<std::string>& resolved_repos, const Json& filters,
                                                   bool summarize);
vesk_core::tasks::Signature chord_result_signature(const std::vector<std::string>& resolved_repos, const Json& filters,
                                                   bool summarize);

// Task bodies (arguments bound by name, as the registrations declare them).
Json get_all_pr_commits_task(vesk_core::tasks::Task& task, const Json& arguments);
Json handle_chord_result(vesk_core::tasks::Task& task, const Json& arguments);
Json get_all_pr_commits_task_chord(vesk_core::tasks::Task& task, const Json& arguments);
Json commit_search_failed(vesk_core::tasks::Task& task, const Json& arguments);

}  // namespace vesk_server_plugins::github::tasks::get_all_pr_commits_task
