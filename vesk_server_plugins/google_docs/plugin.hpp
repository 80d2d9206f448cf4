#pragma once
// The Docs plug-in "google_docs": a Google plug-in (account linking, integration routes
// and the per-request credential choice come from the Google base) with the Docs scopes
// and the Docs routes container. It has no user-information route.
#include <string>
#include <vector>

#include "vesk_server_plugins/google/plugin.hpp"

namespace vesk_server_plugins::google_docs {

class GoogleDocsApiPlugin : public google::GoogleApiPlugin {
public:
    VESK_PLUGIN_IDENTITY("google_docs", "0.1.0", "Google Docs API plugin");

    // "openid", userinfo.email, userinfo.profile, documents, drive, drive.file.
    static const std::vector<std::string>& docs_scope();

    explicit GoogleDocsApiPlugin(const vesk_core::plugin::PluginContext& context);
};

}  // namespace vesk_server_plugins::google_docs
