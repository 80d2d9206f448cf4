#pragma once
// Utility functions for GitHub commit operations and caching: the cached commits of one
// repository or of a whole search, the key that names a search (where its callback
// addresses wait), and the search's answer with per-author counts.
//
// Every key holds the digest of the caller's token, so one user's commits and callbacks
// never serve another. Entries hold whole commit maps; an answer selects the search's
// fields from them, then counts.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/host_fwd.hpp"
#include "vesk_server_plugins/github/entities/commit.hpp"

namespace vesk_server_plugins::github::utils {

using vesk_core::Json;
using entities::SearchFilters;

// (in progress, commit maps or nothing).
using CacheVerdict = std::pair<bool, std::optional<Json>>;

// {"repositories", "total_commits", "commits" (the first 5 when summarising),
// "author_commit_counts" (when a commit has "author_name": per author the number of
// commits and the sorted list of their "repository")}, with `errors` unchanged. Counts
// cover all commits. The commits are taken as given: the search's field selection is
// made before (get_all_pr_commits_task::commit_search_answer).
std::pair<Json, std::vector<std::string>> get_wrapped_result(const std::vector<std::string>& resolved_repos,
                                                             const Json& commits,
                                                             const std::vector<std::string>& errors, bool summarize);

// "search_commit:<digest>:repo:<repos joined by _>:<author>_<since>_<until>_<fields>".
std::string generate_search_commit_key(const std::string& token_digest, const std::vector<std::string>& resolved_repos,
                                       const SearchFilters& filters);

// A hit is refreshed with the very text read, for another hour.
CacheVerdict get_cached_data(const vesk_core::cache::CacheService& cache_service, const std::string& token_digest,
                             const std::string& repository, const SearchFilters& filters);

CacheVerdict get_all_cached_data(const vesk_core::cache::CacheService& cache_service, const std::string& token_digest,
                                 const std::vector<std::string>& resolved_repos, const SearchFilters& filters);

}  // namespace vesk_server_plugins::github::utils
