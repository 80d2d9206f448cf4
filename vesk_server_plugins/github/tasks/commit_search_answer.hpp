#pragma once
// The answer of a commit search, made here alone for every road (the chord's callback,
// the request, the cache), so all three answer the same; and its delivery to the
// search's callback URLs.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/host_fwd.hpp"
#include "vesk_server_plugins/common/callback_delivery.hpp"
#include "vesk_server_plugins/github/entities/commit.hpp"

namespace vesk_server_plugins::github::tasks::get_all_pr_commits_task {

using vesk_core::Json;
using entities::SearchFilters;

// Each record keeps the search's fields in their order (FIELDS when none) and always
// "pr_number", "pr_state" and "repository"; then utils::get_wrapped_result counts every
// record per author with the sorted list of their repositories, and trims when
// summarising.
std::pair<Json, std::vector<std::string>> commit_search_answer(const std::vector<std::string>& resolved_repos,
                                                               const Json& records,
                                                               const std::vector<std::string>& errors, bool summarize,
                                                               const SearchFilters& filters);

// The cached records of the repositories, in their order, with one "No cached commits for
// <repository>" per missing or in-progress entry and the count of entries in progress.
struct GatheredCommits {
    Json records = Json::array();
    std::vector<std::string> errors;
    std::size_t in_progress = 0;
};
GatheredCommits gather_commit_records(const vesk_core::cache::CacheService& cache, const std::string& token_digest,
                                      const std::vector<std::string>& resolved_repos, const SearchFilters& filters);

// The answer of the entries present: (result mapping, the errors of
// gather_commit_records), as commit_search_answer makes it.
std::pair<Json, std::vector<std::string>> gather_commit_answer(const vesk_core::cache::CacheService& cache,
                                                               const std::string& token_digest,
                                                               const std::vector<std::string>& resolved_repos,
                                                               const SearchFilters& filters, bool summarize);

// The answer for no records with `error` as the only error.
std::pair<Json, std::vector<std::string>> failed_commit_answer(const std::vector<std::string>& resolved_repos,
                                                               const std::string& error);

// Takes the search's callback URLs in one atomic cache step: a second caller gets none.
std::vector<std::string> take_callback_urls(const vesk_core::cache::CacheService& cache, const std::string& search_key);

// POSTs `answer` as {"data": [answer, errors]} to the URLs waiting under the search's key
// and returns that array.
Json deliver_commit_answer(const vesk_core::cache::CacheService& cache, const std::string& token_digest,
                           const std::vector<std::string>& resolved_repos, const SearchFilters& filters,
                           std::pair<Json, std::vector<std::string>> answer, common::CallbackOptions options = {});

// commit_search_answer, delivered: the search's callback URLs are taken (once) and each
// gets {"data": [answer, errors]}; returns that two-element array. `callback_timeout`
// bounds each POST (the delivery's default when none).
Json finish_commit_search(const vesk_core::cache::CacheService& cache, const std::string& token_digest,
                          const std::vector<std::string>& resolved_repos, const SearchFilters& filters, bool summarize,
                          const Json& records, const std::vector<std::string>& errors,
                          std::optional<std::chrono::milliseconds> callback_timeout = std::nullopt);

}  // namespace vesk_server_plugins::github::tasks::get_all_pr_commits_task
