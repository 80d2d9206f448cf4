#pragma once
// POST /download_file: a file's content, a revision's or a Workspace file's export, as
// an attachment (no envelope, no MCP tool).
#include "vesk_server_plugins/google/routes/auth_scheme_getter.hpp"
#include "vesk_server_plugins/handler/router.hpp"

namespace vesk_server_plugins::google_drive::routes {

class GoogleDriveDownloadRoutes {
public:
    // Registers the route; the handler keeps `get_auth_scheme`, this object nothing.
    GoogleDriveDownloadRoutes(handler::Router& router, google::routes::GetAuthScheme get_auth_scheme);
};

}  // namespace vesk_server_plugins::google_drive::routes
