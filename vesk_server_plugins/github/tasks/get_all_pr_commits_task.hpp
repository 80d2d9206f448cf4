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
#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/tasks/signature.hpp"
#include "vesk_server_plugins/github/entities/commit.hpp"
#include "vesk_server_plugins/handler/model/enumeration.hpp"

namespace vesk_core {
class ConfigService;
namespace cache { class CacheService; }
namespace tasks { class Task; }
}  // namespace vesk_core

namespace vesk_server_plugins::auth {
class AuthenticationScheme;
}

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

// Commit fields.
enum class CommitFields { SHA, MESSAGE, AUTHOR_NAME, AUTHOR_EMAIL, AUTHOR_DATE, HTML_URL, REPOSITORY, PR_NUMBER, PR_STATE };
constexpr auto describe_enum(CommitFields) {
    using handler::model::value;
    using F = CommitFields;
    return handler::model::enumeration<F>(value(F::SHA, "sha"), value(F::MESSAGE, "message"),
                                          value(F::AUTHOR_NAME, "author_name"), value(F::AUTHOR_EMAIL, "author_email"),
                                          value(F::AUTHOR_DATE, "author_date"), value(F::HTML_URL, "html_url"),
                                          value(F::REPOSITORY, "repository"), value(F::PR_NUMBER, "pr_number"),
                                          value(F::PR_STATE, "pr_state"))
        .description("Commit fields.");
}

// The nine field names in declaration order: the selection of a search naming none.
inline constexpr std::array<std::string_view, 9> FIELDS = {"sha",        "message",    "author_name",
                                                           "author_email", "author_date", "html_url",
                                                           "repository", "pr_number",  "pr_state"};

std::string_view to_string(CommitFields field) noexcept;
// vesk_core::ValueError for a text outside the nine.
CommitFields commit_field_from(std::string_view text);

// Refuses (vesk_core::ValueError, 400, naming `field_name`) a text that would change the
// search it is written into: any whitespace, a quote (" or ') or a control character.
// Empty text passes (it adds no qualifier).
void check_search_text(std::string_view field_name, std::string_view text);
// check_search_text over every repository ("repositories") and the author ("author").
void check_commit_search_inputs(const std::vector<std::string>& repositories, const std::optional<std::string>& author);

// "repo:<repository> is:pr", then "author:<author>" when non-empty, then "created:A..B",
// "created:>=A" or "created:<=B" (dates as YYYY-MM-DD of the value itself), joined by
// one space. Runs check_search_text on both texts first.
std::string build_pr_search_query(const std::string& repository, const std::optional<std::string>& author,
                                  const std::optional<handler::model::DateTime>& since_date,
                                  const std::optional<handler::model::DateTime>& until_date);

// The record of one raw REST commit of a pull request: the asked fields (FIELDS when
// none) in the order asked, nulls left out, "url" also the web address, "pr_number" and
// "pr_state" yielding nothing here. A level that is present but no object logs the
// warning "Could not extract field <name>: ..." and leaves that field out.
Json extract_commit_data(const Json& commit_raw, const std::string& repository,
                         const std::optional<std::vector<std::string>>& fields = std::nullopt);

// The linked account's login, the raw "author" login or the git author's name equals
// `author` exactly (case-sensitive, no trimming).
bool is_author_match(const Json& commit_raw, const std::string& author);

// The filters as they travel to the tasks: {"author", "since_date", "until_date",
// "fields"}, dates as ISO texts (zone as written) or null; and back, refusing any other
// member or kind with vesk_core::ValueError.
Json filters_to_json(const SearchFilters& filters);
SearchFilters filters_from_json(const Json& filters);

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

// The answer of a commit search, made here alone for every road (the chord's callback,
// the request, the cache), so all three answer the same: each record keeps the search's
// fields in their order (FIELDS when none) and always "pr_number", "pr_state" and
// "repository"; then utils::get_wrapped_result counts every record per author with the
// sorted list of their repositories, and trims when summarising.
std::pair<Json, std::vector<std::string>> commit_search_answer(const std::vector<std::string>& resolved_repos,
                                                               const Json& records,
                                                               const std::vector<std::string>& errors, bool summarize,
                                                               const SearchFilters& filters);

// commit_search_answer, delivered: the search's callback URLs are taken (once) and each
// gets {"data": [answer, errors]}; returns that two-element array. `callback_timeout`
// bounds each POST (the delivery's default when none).
Json finish_commit_search(const vesk_core::cache::CacheService& cache, const std::string& token_digest,
                          const std::vector<std::string>& resolved_repos, const SearchFilters& filters, bool summarize,
                          const Json& records, const std::vector<std::string>& errors,
                          std::optional<std::chrono::milliseconds> callback_timeout = std::nullopt);

// The answer of the entries present: (result mapping, one "No cached commits for
// <repository>" per missing or in-progress entry), as commit_search_answer makes it.
std::pair<Json, std::vector<std::string>> gather_commit_answer(const vesk_core::cache::CacheService& cache,
                                                               const std::string& token_digest,
                                                               const std::vector<std::string>& resolved_repos,
                                                               const SearchFilters& filters, bool summarize);

// The answer for no records with `error` as the only error.
std::pair<Json, std::vector<std::string>> failed_commit_answer(const std::vector<std::string>& resolved_repos,
                                                               const std::string& error);

// Takes the search's callback URLs in one atomic cache step: a second caller gets none.
std::vector<std::string> take_callback_urls(const vesk_core::cache::CacheService& cache, const std::string& search_key);

// Task bodies (arguments bound by name, as the registrations declare them).
Json get_all_pr_commits_task(vesk_core::tasks::Task& task, const Json& arguments);
Json handle_chord_result(vesk_core::tasks::Task& task, const Json& arguments);
Json get_all_pr_commits_task_chord(vesk_core::tasks::Task& task, const Json& arguments);
Json commit_search_failed(vesk_core::tasks::Task& task, const Json& arguments);

}  // namespace vesk_server_plugins::github::tasks::get_all_pr_commits_task
