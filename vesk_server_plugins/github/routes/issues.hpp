#pragma once
// The issue group: create, read and list issues, page an issue's comments, search issues across repositories (from the cache, on the workers or in the request) and GitHub's own issue search.
#include <memory>

#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_server_plugins/github/routes/auth_scheme_getter.hpp"
#include "vesk_server_plugins/handler/router.hpp"

namespace vesk_server_plugins::github::routes {

class GithubIssuesRoutes {
public:
    // Registers the group's routes in their table order; the handlers keep what they
    // need, this object nothing.
    GithubIssuesRoutes(handler::Router& router, GetAuthScheme get_auth_scheme,
       std::shared_ptr<vesk_core::cache::CacheService> cache, std::shared_ptr<vesk_core::ConfigService> config);
};

}  // namespace vesk_server_plugins::github::routes
