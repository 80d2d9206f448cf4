#pragma once
// The Drive plug-in "google_drive": a Google plug-in (account linking, integration
// routes and the per-request credential choice come from the Google base) with the Drive
// scopes and the Drive routes container. It has no user-information route.
#include <string>
#include <vector>

#include "vesk_server_plugins/google/plugin.hpp"

namespace vesk_server_plugins::google_drive {

class GoogleDriveApiPlugin : public google::GoogleApiPlugin {
public:
    static constexpr const char* CACHE_STATE_PREFIX = "google-drive-cache-state-";
    VESK_PLUGIN_IDENTITY("google_drive", "0.1.0", "Google Drive API plugin");

    // "openid", userinfo.email, userinfo.profile, drive, drive.file, drive.metadata.readonly.
    static const std::vector<std::string>& drive_scope();

    explicit GoogleDriveApiPlugin(const vesk_core::plugin::PluginContext& context);
};

}  // namespace vesk_server_plugins::google_drive
