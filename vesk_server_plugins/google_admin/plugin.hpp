#pragma once
// The directory plug-in "google_admin": lists a directory user's groups with the
// server's service account (GOOGLE_SERVICE_ACCOUNT_CREDENTIAL, acting for
// GOOGLE_SERVICE_ACCOUNT_SUBJECT). It links no accounts: its integration hooks do
// nothing and answer constant results, and its OAuth2 callback knows no state, so any
// callback answers 400 "invalid_request".
#include <string>
#include <vector>

#include "vesk_server_plugins/common/integration_hooks.hpp"
#include "vesk_server_plugins/common/plugin.hpp"

namespace vesk_server_plugins::google_admin {

class GoogleAdminApiPlugin : public common::ThirdPartyIntegrationPlugin {
public:
    VESK_PLUGIN_IDENTITY("google_admin", "0.1.0", "Google Admin API plugin");

    // admin.directory.group.readonly.
    static const std::vector<std::string>& scope();

    explicit GoogleAdminApiPlugin(const vesk_core::plugin::PluginContext& context);

    VESK_INTEGRATION_HOOKS(std::string, override);
};

}  // namespace vesk_server_plugins::google_admin
