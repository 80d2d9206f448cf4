#pragma once
// The Gmail plug-in "google_mail": a Google plug-in (account linking, integration routes
// and the per-request credential choice come from the Google base) with the Gmail
// scopes and the Gmail routes container, which also serves POST /userinfo for the
// caller's Gmail account.
#include <string>
#include <vector>

#include "vesk_server_plugins/google/plugin.hpp"

namespace vesk_server_plugins::google_mail {

class GoogleMailApiPlugin : public google::GoogleApiPlugin {
public:
    VESK_PLUGIN_IDENTITY("google_mail", "0.1.0", "Google Mail API plugin");
    // Declared for the class; the OAuth2 state entries are keyed by the state helper
    // from the plug-in's name, not from this.
    static constexpr const char* CACHE_STATE_PREFIX = "google-mail-cache-state-";

    // "openid", full mailbox access, userinfo.email, userinfo.profile, gmail.readonly,
    // gmail.modify, gmail.send, gmail.compose, gmail.settings.basic.
    static const std::vector<std::string>& mail_scope();

    explicit GoogleMailApiPlugin(const vesk_core::plugin::PluginContext& context);
};

}  // namespace vesk_server_plugins::google_mail
