#include "vesk_server_plugins/google_drive/routes/download.hpp"

namespace vesk_server_plugins::google_drive::routes {

GoogleDriveDownloadRoutes::GoogleDriveDownloadRoutes(handler::Router&, google::routes::GetAuthScheme) {}

}  // namespace vesk_server_plugins::google_drive::routes
