#pragma once
// Repository-level reads of one repository (commits, collaborators, releases, languages)
// and the member logins of an organisation.
//
// The paged listings send their filters in a fixed order, absent ones left out (an
// empty text still goes), then the sanitised per_page and page, and answer the records
// with the REST page meta (a second request when the page is not the last). Owner and
// repository each fill one percent-encoded path segment ("a/b?c" stays one segment); an
// empty one, "." or ".." (raw or encoded) would call another resource and is refused,
// 422 naming "owner" or "repo", before anything is sent.
//
// Organisation members: every page of GET /orgs/{org}/members (100 a page, at most
// PageWalk's kDefaultMaxPages pages, then 502), the logins in GitHub's order, cached
// for a day under build_key("github", "organization", "members", <organisation>,
// <token digest>): the member list is what that credential may see, so
// it answers no other credential. A cached empty text is a miss; nothing is cached after
// a failure.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/host_fwd.hpp"
#include "vesk_server_plugins/auth/scheme_fwd.hpp"
#include "vesk_server_plugins/github/base/collaborator_filters.hpp"
#include "vesk_server_plugins/github/entities/commit.hpp"
#include "vesk_server_plugins/github/entities/release.hpp"
#include "vesk_server_plugins/github/entities/user.hpp"
#include "vesk_server_plugins/github/http/addresses_fwd.hpp"
#include "vesk_server_plugins/github/requests/commits.hpp"
#include "vesk_server_plugins/github/requests/repositories.hpp"

namespace vesk_server_plugins::github::helper {

inline constexpr std::int64_t MEMBERS_CACHE_TTL = 86400;

// The collaborator listing's two filters, defined in base/collaborator_filters for the
// request record that reads them.
using base::GithubCollaboratorAffiliation;
using base::GithubCollaboratorPermission;

// "repos/<owner>/<repo>" + suffix, owner and repository one encoded segment each.
std::string repository_path(const std::string& owner, const std::string& repo, const std::string& suffix);

// Filters sha, path, author, since, until (the request's committer filters nothing:
// GitHub's listing has no such filter).
std::pair<std::vector<entities::Commit>, vesk_core::Json> get_repository_commits(
    const requests::GetCommitsRequest& request, const auth::AuthenticationScheme& auth_scheme,
    const http::GithubAddresses& addresses);

std::pair<std::vector<entities::Collaborator>, vesk_core::Json> get_repository_collaborators(
    const requests::GetCollaboratorsRequest& request, const auth::AuthenticationScheme& auth_scheme,
    const http::GithubAddresses& addresses);

std::pair<std::vector<entities::Release>, vesk_core::Json> get_repository_releases(
    const requests::GetReleasesRequest& request, const auth::AuthenticationScheme& auth_scheme,
    const http::GithubAddresses& addresses);

// GitHub's mapping of language name to bytes, unchanged.
vesk_core::Json get_repository_languages(const std::string& owner, const std::string& repo,
                                         const auth::AuthenticationScheme& auth_scheme,
                                         const http::GithubAddresses& addresses);

std::vector<std::string> get_organization_members(const auth::AuthenticationScheme& auth_scheme,
                                                  const vesk_core::cache::CacheService& cache_service,
                                                  const std::string& organization,
                                                  const http::GithubAddresses& addresses);

}  // namespace vesk_server_plugins::github::helper
