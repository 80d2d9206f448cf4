#pragma once
// What one GitHub user contributed over a period, per repository and kind (commits,
// issues, pull requests, reviews), from the contributions collection, optionally within
// one organisation. Kinds the cache holds are not asked again; the missing ones share
// one first query, each repository with more pages is then read to its end, and every
// kind is cached for a day under a key that holds the token's digest. A later page that
// repeats the cursor it was asked with ends that repository's paging with a warning; a
// cursor met again further back, or more than PageWalk's kDefaultMaxPages pages of one
// repository, is vesk_core::OutsideAnswerError (502).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/host_fwd.hpp"
#include "vesk_server_plugins/auth/scheme_fwd.hpp"
#include "vesk_server_plugins/github/constant.hpp"
#include "vesk_server_plugins/github/http/addresses.hpp"
#include "vesk_server_plugins/handler/model/enumeration.hpp"

namespace vesk_server_plugins::github::gql {

enum class FragmentTypes { COMMIT, ISSUE, PULL_REQUEST, PULL_REQUEST_REVIEW };
constexpr auto describe_enum(FragmentTypes) {
    return handler::model::enumeration<FragmentTypes>(
               handler::model::value(FragmentTypes::COMMIT, "commit"),
               handler::model::value(FragmentTypes::ISSUE, "issue"),
               handler::model::value(FragmentTypes::PULL_REQUEST, "pull_request"),
               handler::model::value(FragmentTypes::PULL_REQUEST_REVIEW, "pull_request_review"))
        .description("Fragment types for GitHub GraphQL API.");
}
std::string_view to_string(FragmentTypes kind) noexcept;

inline constexpr std::int64_t DEFAULT_CONTRIBUTIONS_PER_PAGE = constant::MAXIMUM_ITEM_PER_PAGE;
inline constexpr std::int64_t CONTRIBUTIONS_CACHE_TTL = 86400;

// The first-page document for `kinds` and the later-page document of one kind.
std::string contributions_query(const std::vector<FragmentTypes>& kinds);
std::string contributions_pagination_query(FragmentTypes kind);

// The cache key of one kind's list.
std::string contributions_cache_key(const std::string& token_digest, const std::string& login,
                                    const std::string& since_utc, const std::string& until_utc,
                                    const std::optional<std::string>& organization_id, FragmentTypes kind);

// {kind text: [{"repository", "total_count", "additional_data"}]} with one member per
// requested kind in request order. `since`/`until`: a date or ISO 8601 date-time
// (ValueError "Unsupported datetime format: " before any cache access otherwise).
vesk_core::Json get_user_contributions(const auth::AuthenticationScheme& auth_scheme,
                                       const vesk_core::cache::CacheService& cache_service,
                                       const http::GithubAddresses& addresses, const std::string& login,
                                       const std::string& since, const std::string& until,
                                       const std::vector<FragmentTypes>& requested_fragments,
                                       const std::optional<std::string>& organization_id = std::nullopt);

}  // namespace vesk_server_plugins::github::gql
