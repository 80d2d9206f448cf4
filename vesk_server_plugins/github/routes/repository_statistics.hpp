#pragma once
// The two statistics routes of the repository group, "/list_contributors" and
// "/search_contributions", registered at their places in the group's order (fifth and
// seventh). They live apart from the group so that the statistics code owns them.
#include <memory>

#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_server_plugins/github/routes/auth_scheme_getter.hpp"
#include "vesk_server_plugins/handler/router.hpp"

namespace vesk_server_plugins::github::routes {

struct RepositoryGroupContext {
    handler::Router& router;
    GetAuthScheme get_auth_scheme;
    std::shared_ptr<vesk_core::cache::CacheService> cache;
    std::shared_ptr<vesk_core::ConfigService> config;
};

void register_list_contributors(const RepositoryGroupContext& context);
void register_search_contributions(const RepositoryGroupContext& context);

}  // namespace vesk_server_plugins::github::routes
