#pragma once
// POST /get_attachment (no MCP tool): one attachment's decoded bytes as a file, typed by
// libmagic from the content, named <message id>_<epoch ms><extension of that type>. A
// Gmail answer without data, or data that is not base64url, fails before any byte.
#include "vesk_server_plugins/google/routes/auth_scheme_getter.hpp"
#include "vesk_server_plugins/handler/router.hpp"

namespace vesk_server_plugins::google_mail::routes {

class GoogleMailAttachmentsRoutes {
public:
    // Registers the routes; the handlers keep `get_auth_scheme`, this object nothing.
    GoogleMailAttachmentsRoutes(handler::Router& router, google::routes::GetAuthScheme get_auth_scheme);
};

}  // namespace vesk_server_plugins::google_mail::routes
