#pragma once
// The GitHub and cache steps both search fetch tasks share.
//
// A step either gives its value or its error text: cached_fetch_step reads the entry and
// answers a hit (any non-empty stored value, "[]" included) without calling GitHub; on a
// miss it runs the fetch, stores the value for the lifetime and gives it. Any error
// (GitHub, cache, a bad name) is logged as "<what> <repository>: <error>" and gives the
// empty value and the error text; nothing is stored then.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/host_fwd.hpp"
#include "vesk_server_plugins/auth/scheme_fwd.hpp"
#include "vesk_server_plugins/github/http/addresses.hpp"

namespace vesk_server_plugins::github::tasks {

using vesk_core::Json;

struct RepositoryName {
    std::string owner;
    std::string name;
};

// "owner/name" split at "/"; std::invalid_argument unless there are exactly two
// non-empty parts.
RepositoryName split_repository(const std::string& repository);

// GET /repos/{owner}/{repo}: throws when GitHub does not show the repository.
void look_up_repository(const auth::AuthenticationScheme& credential, const http::GithubAddresses& addresses,
                        const RepositoryName& repository);

// Every page of GET /repos/{owner}/{repo}/{listing} with `query` (texts and integers,
// one encoded value each), 100 a page, following the "next" relation of the Link header
// to the end. Throws when any page fails: a listing is whole or not at all; past
// PageWalk's kDefaultMaxPages pages it is vesk_core::OutsideAnswerError (502). Owner and
// name each fill one path segment ("." and ".." refused, 422 naming "repositories").
Json list_every_page(const auth::AuthenticationScheme& credential, const http::GithubAddresses& addresses,
                     const RepositoryName& repository, const std::string& listing, const Json& query);

// See the file comment. The value and the error (null, or the error's text).
std::pair<Json, Json> cached_fetch_step(const vesk_core::cache::CacheService& cache, const std::string& key,
                                        std::int64_t ttl_seconds, const std::function<Json()>& fetch,
                                        const std::string& what, const std::string& repository, Json empty);

// The stored project-details map rebuilt for the aggregation: every non-null value read
// as project details and written back in its JSON form; throws when a value is no
// project details or the map is no object.
Json rebuild_project_details(const Json& map);

// The 4-tuple's error: the listing's when it is a non-empty text, else the project
// details' one.
Json fetch_error(const Json& listing_error, const Json& project_details_error);

// The repositories of the tuples that have one (for a failure payload).
Json repositories_of(const Json& results);

}  // namespace vesk_server_plugins::github::tasks
