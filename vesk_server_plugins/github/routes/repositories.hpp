#pragma once
// The repository group: commits, the commit search across repositories, collaborators, releases, contributors, languages (keyed by language name, kept as GitHub names them) and the contribution search.
#include <memory>

#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_server_plugins/github/routes/auth_scheme_getter.hpp"
#include "vesk_server_plugins/handler/router.hpp"

namespace vesk_server_plugins::github::routes {

class GithubRepositoriesRoutes {
public:
    // Registers the group's routes in their table order; the handlers keep what they
    // need, this object nothing.
    GithubRepositoriesRoutes(handler::Router& router, GetAuthScheme get_auth_scheme,
       std::shared_ptr<vesk_core::cache::CacheService> cache, std::shared_ptr<vesk_core::ConfigService> config);
};

}  // namespace vesk_server_plugins::github::routes
