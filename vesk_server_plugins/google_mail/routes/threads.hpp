#pragma once
// The thread routes: list, details, modify. Gmail's errors pass through unchanged.
#include "vesk_server_plugins/google/routes/auth_scheme_getter.hpp"
#include "vesk_server_plugins/handler/router.hpp"

namespace vesk_server_plugins::google_mail::routes {

class GoogleMailThreadsRoutes {
public:
    // Registers the routes; the handlers keep `get_auth_scheme`, this object nothing.
    GoogleMailThreadsRoutes(handler::Router& router, google::routes::GetAuthScheme get_auth_scheme);
};

}  // namespace vesk_server_plugins::google_mail::routes
