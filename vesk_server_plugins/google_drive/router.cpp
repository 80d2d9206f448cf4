#include "vesk_server_plugins/google_drive/router.hpp"

#include "vesk_server_plugins/google_drive/routes/download.hpp"
#include "vesk_server_plugins/google_drive/routes/files.hpp"
#include "vesk_server_plugins/google_drive/routes/permissions.hpp"

namespace vesk_server_plugins::google_drive {

// The groups keep nothing themselves: their handlers hold the credential choice (which
// keeps this container alive) and, for the file group, the cache service.
void GoogleDriveApiRoutes::init_routes() {
    routes::GoogleDriveFilesRoutes(router_, auth_scheme_getter(), cache_);
    routes::GoogleDrivePermissionsRoutes(router_, auth_scheme_getter());
    routes::GoogleDriveDownloadRoutes(router_, auth_scheme_getter(), config_);
}

}  // namespace vesk_server_plugins::google_drive
