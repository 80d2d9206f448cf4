#pragma once
// The draft routes: create, list, send, get, modify. Create and modify take a multipart
// form (the attachments as files of mail_attachments); their tools have no attachments.
#include "vesk_server_plugins/google/routes/auth_scheme_getter.hpp"
#include "vesk_server_plugins/handler/router.hpp"

namespace vesk_server_plugins::google_mail::routes {

class GoogleMailDraftsRoutes {
public:
    // Registers the routes; the handlers keep `get_auth_scheme`, this object nothing.
    GoogleMailDraftsRoutes(handler::Router& router, google::routes::GetAuthScheme get_auth_scheme);
};

}  // namespace vesk_server_plugins::google_mail::routes
