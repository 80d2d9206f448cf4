#include "vesk_server_plugins/google_drive/plugin.hpp"

#include "vesk_server_plugins/google_drive/router.hpp"

namespace vesk_server_plugins::google_drive {

const std::vector<std::string>& GoogleDriveApiPlugin::drive_scope() {
    static const std::vector<std::string> scope{
        "openid",
        "https://www.googleapis.com/auth/userinfo.email",
        "https://www.googleapis.com/auth/userinfo.profile",
        "https://www.googleapis.com/auth/drive",
        "https://www.googleapis.com/auth/drive.file",
        "https://www.googleapis.com/auth/drive.metadata.readonly",
    };
    return scope;
}

GoogleDriveApiPlugin::GoogleDriveApiPlugin(const vesk_core::plugin::PluginContext& context)
    : GoogleApiPlugin(context, drive_scope(), [](GoogleApiPlugin& plugin) {
          return plugin.make_routes_container<GoogleDriveApiRoutes>();
      }) {}

VESK_REGISTER_PLUGIN(GoogleDriveApiPlugin)

}  // namespace vesk_server_plugins::google_drive
