#pragma once
// The label routes: list, statistics per label (from the cache, computed in the
// background per account), get, create, modify, delete.
#include <memory>

#include "vesk_core/cache/cache_service.hpp"
#include "vesk_server_plugins/google/routes/auth_scheme_getter.hpp"
#include "vesk_server_plugins/google_mail/routes/mail_account.hpp"
#include "vesk_server_plugins/handler/router.hpp"

namespace vesk_server_plugins::google_mail::routes {

class GoogleMailLabelsRoutes {
public:
    // Registers the routes; the handlers keep the two getters and the cache.
    GoogleMailLabelsRoutes(handler::Router& router, google::routes::GetAuthScheme get_auth_scheme,
                           GetMailAccount get_account, std::shared_ptr<vesk_core::cache::CacheService> cache);
};

}  // namespace vesk_server_plugins::google_mail::routes
