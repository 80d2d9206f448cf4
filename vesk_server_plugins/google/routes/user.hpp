#pragma once
// POST /userinfo: the profile of the Google account behind the request's credential.
#include <memory>

#include "vesk_core/cache/cache_service.hpp"
#include "vesk_server_plugins/google/routes/auth_scheme_getter.hpp"
#include "vesk_server_plugins/handler/router.hpp"

namespace vesk_server_plugins::google::routes {

class GoogleUserRoutes {
public:
    // Registers POST /userinfo on `router`; the handler keeps `get_auth_scheme`.
    GoogleUserRoutes(handler::Router& router, GetAuthScheme get_auth_scheme,
                     std::shared_ptr<vesk_core::cache::CacheService> cache);

private:
    std::shared_ptr<vesk_core::cache::CacheService> cache_;
};

}  // namespace vesk_server_plugins::google::routes
