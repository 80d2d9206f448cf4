#pragma once
// The vacation responder routes: read it (no body) and set it.
#include "vesk_server_plugins/google/routes/auth_scheme_getter.hpp"
#include "vesk_server_plugins/handler/router.hpp"

namespace vesk_server_plugins::google_mail::routes {

class GoogleMailAutoReplyRoutes {
public:
    // Registers the routes; the handlers keep `get_auth_scheme`, this object nothing.
    GoogleMailAutoReplyRoutes(handler::Router& router, google::routes::GetAuthScheme get_auth_scheme);
};

}  // namespace vesk_server_plugins::google_mail::routes
