#include "vesk_server_plugins/google_docs/plugin.hpp"

#include "vesk_server_plugins/google_docs/router.hpp"

namespace vesk_server_plugins::google_docs {

const std::vector<std::string>& GoogleDocsApiPlugin::docs_scope() {
    static const std::vector<std::string> scope{
        "openid",
        "https://www.googleapis.com/auth/userinfo.email",
        "https://www.googleapis.com/auth/userinfo.profile",
        "https://www.googleapis.com/auth/documents",
        "https://www.googleapis.com/auth/drive",
        "https://www.googleapis.com/auth/drive.file",
    };
    return scope;
}

GoogleDocsApiPlugin::GoogleDocsApiPlugin(const vesk_core::plugin::PluginContext& context)
    : GoogleApiPlugin(context, docs_scope(), [](GoogleApiPlugin& plugin) {
          return plugin.make_routes_container<GoogleDocsApiRoutes>();
      }) {}

VESK_REGISTER_PLUGIN(GoogleDocsApiPlugin)

}  // namespace vesk_server_plugins::google_docs
