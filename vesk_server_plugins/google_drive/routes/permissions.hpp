#pragma once
// The Drive permission routes: create, list, get, update and delete a file's
// permissions, all POST.
#include "vesk_server_plugins/google/routes/auth_scheme_getter.hpp"
#include "vesk_server_plugins/handler/router.hpp"

namespace vesk_server_plugins::google_drive::routes {

class GoogleDrivePermissionsRoutes {
public:
    // Registers the five routes; the handlers keep `get_auth_scheme`, this object nothing.
    GoogleDrivePermissionsRoutes(handler::Router& router, google::routes::GetAuthScheme get_auth_scheme);
};

}  // namespace vesk_server_plugins::google_drive::routes
