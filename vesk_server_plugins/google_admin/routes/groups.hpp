#pragma once
// POST /list_groups: one page of a directory user's groups, with the Google list meta.
#include "vesk_server_plugins/google/routes/auth_scheme_getter.hpp"
#include "vesk_server_plugins/handler/router.hpp"

namespace vesk_server_plugins::google_admin::routes {

class GoogleAdminGroupsRoutes {
public:
    // Registers the route; the handler keeps `get_auth_scheme`, this object nothing.
    GoogleAdminGroupsRoutes(handler::Router& router, google::routes::GetAuthScheme get_auth_scheme);
};

}  // namespace vesk_server_plugins::google_admin::routes
