#include "vesk_server_plugins/google_mail/plugin.hpp"

#include "vesk_server_plugins/google_mail/router.hpp"

namespace vesk_server_plugins::google_mail {

const std::vector<std::string>& GoogleMailApiPlugin::mail_scope() {
    static const std::vector<std::string> scope{
        "openid",
        "https://mail.google.com/",
        "https://www.googleapis.com/auth/userinfo.email",
        "https://www.googleapis.com/auth/userinfo.profile",
        "https://www.googleapis.com/auth/gmail.readonly",
        "https://www.googleapis.com/auth/gmail.modify",
        "https://www.googleapis.com/auth/gmail.send",
        "https://www.googleapis.com/auth/gmail.compose",
        "https://www.googleapis.com/auth/gmail.settings.basic",
    };
    return scope;
}

GoogleMailApiPlugin::GoogleMailApiPlugin(const vesk_core::plugin::PluginContext& context)
    : GoogleApiPlugin(context, mail_scope(), [](GoogleApiPlugin& plugin) {
          return plugin.make_routes_container<GoogleMailApiRoutes>();
      }) {}

VESK_REGISTER_PLUGIN(GoogleMailApiPlugin)

}  // namespace vesk_server_plugins::google_mail
