#pragma once
// Values the GitHub modules share: the default organisation, cache key prefixes and
// lifetimes (seconds), the date form, token revocation's version and time-out, and the
// page defaults and bounds of every paged GitHub route.
#include <cstddef>
#include <cstdint>
#include <string>

namespace vesk_server_plugins::github::constant {

inline constexpr const char* DEFAULT_OWNER = "QELT-ADMIN";
inline constexpr const char* GITHUB_PR_COMMITS_CACHE_KEY = "github::pr_commits";
// The search's context id follows the prefix directly.
inline constexpr const char* AUTH_CACHE_KEY_PREFIX = "auth:";
inline constexpr std::int64_t GITHUB_PR_COMMITS_CACHE_TTL = 3600;
inline constexpr std::int64_t AUTH_CACHE_TTL = 300;
inline constexpr const char* GITHUB_PR_COMMITS_PROCESSING_VALUE = "processing";
inline constexpr const char* GITHUB_PROJECTS_CACHE_KEY = "github::projects";
inline constexpr std::int64_t GITHUB_PROJECTS_DEFAULT_TTL = 10800;
inline constexpr const char* GITHUB_ISSUES_CACHE_KEY = "github::issues";
inline constexpr std::int64_t GITHUB_ISSUES_DEFAULT_TTL = 3600;
inline constexpr const char* GITHUB_PULL_REQUESTS_CACHE_KEY = "github::pull_requests";
inline constexpr std::int64_t GITHUB_PULL_REQUESTS_DEFAULT_TTL = 3600;
inline constexpr const char* GITHUB_DATE_FORMAT = "%Y-%m-%d";
inline constexpr const char* BASE_API_GITHUB_URL = "https://api.github.com";
inline constexpr std::int64_t DEFAULT_TIMEOUT = 10;
inline constexpr const char* CURRENT_API_VERSION = "2022-11-28";
inline constexpr long STATUS_CODE_NOT_FOUND = 404;
inline constexpr std::int64_t DEFAULT_PAGE = 1;
inline constexpr std::int64_t DEFAULT_ITEM_PER_PAGE = 30;
inline constexpr std::int64_t MINIMUM_ITEM_PER_PAGE = 1;
inline constexpr std::int64_t MAXIMUM_ITEM_PER_PAGE = 100;

// Page caps of listings that GitHub pages for us where PageWalk's 10,000 pages would be
// far beyond anything GitHub holds and only let memory grow: past them the listing is
// GitHub's fault (502). A Projects board holds at most 50,000 items (500 pages of 100);
// GitHub lists at most 250 commits of a pull request (3 pages of 100).
inline constexpr std::size_t MAX_PROJECT_ITEM_PAGES = 1'000;
inline constexpr std::size_t MAX_PULL_REQUEST_COMMIT_PAGES = 10;

// "auth:" followed by the context id.
inline std::string auth_cache_key(const std::string& context_id) { return AUTH_CACHE_KEY_PREFIX + context_id; }

}  // namespace vesk_server_plugins::github::constant
