#pragma once
// The message routes: send (a multipart form; its tool has no attachments), list, get,
// modify, delete, trash, untrash.
#include "vesk_server_plugins/google/routes/auth_scheme_getter.hpp"
#include "vesk_server_plugins/handler/router.hpp"

namespace vesk_server_plugins::google_mail::routes {

class GoogleMailEmailsRoutes {
public:
    // Registers the routes; the handlers keep `get_auth_scheme`, this object nothing.
    GoogleMailEmailsRoutes(handler::Router& router, google::routes::GetAuthScheme get_auth_scheme);
};

}  // namespace vesk_server_plugins::google_mail::routes
