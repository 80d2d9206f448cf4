#pragma once
// The commit search over several repositories: the commits of every pull request of
// each repository, filtered by the pull requests' author and creation dates.
//
// Before anything is stored the repositories resolve ("No repositories specified or
// could be resolved", 400) and the author and repository names are checked for text
// that would widen GitHub's search (400). Then the credential is sealed for the tasks
// (300 s), the callback URLs wait under the search's key, and the answer comes from
//   the cache       every repository cached: the answer at once, POSTed to the URLs;
//   a worker        the chord task is queued; in progress;
//   the request     no worker: each repository's collection runs here, one after
//                   another ("Error processing repository <name>: <message>" for one that
//                   fails), then the answer, POSTed to the URLs.
// Every entry in progress answers in progress at once.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/host_fwd.hpp"
#include "vesk_server_plugins/auth/scheme_fwd.hpp"
#include "vesk_server_plugins/github/requests/commits.hpp"

namespace vesk_server_plugins::github::helper {

// (answer mapping, error texts); the mapping holds "is_processing": true while the
// search runs. The records hold the request's `fields`, else what its response_fields
// name, else every field.
std::pair<vesk_core::Json, std::vector<std::string>> search_repository_commits(
    const auth::AuthenticationScheme& auth_scheme, const vesk_core::cache::CacheService& cache,
    const vesk_core::ConfigService& config, const requests::SearchCommitsRequest& request);

}  // namespace vesk_server_plugins::github::helper
