#include "vesk_server_plugins/google_admin/plugin.hpp"

#include <variant>

#include "vesk_server_plugins/google_admin/router.hpp"
#include "vesk_server_plugins/handler/route.hpp"

namespace vesk_server_plugins::google_admin {

const std::vector<std::string>& GoogleAdminApiPlugin::scope() {
    static const std::vector<std::string> scopes{"https://www.googleapis.com/auth/admin.directory.group.readonly"};
    return scopes;
}

GoogleAdminApiPlugin::GoogleAdminApiPlugin(const vesk_core::plugin::PluginContext& context)
    : ThirdPartyIntegrationPlugin(context, {.master_key = common::helper::MasterKeyRule::server_token()}) {
    // Every admitted caller gets the service account's credential. No state is ever
    // issued here, so the callback route refuses every state as "invalid_request".
    // POST /integrations answers a null "url" (or "result"): nothing is linked here. It
    // replaces the base's handler in place, keeping the route order.
    router()->post("/integrations")(handler::route(
        "_handle_initialize_authorization", "Handle integration initialization request.",
        [](const common::AuthorizationRequest& request, const handler::ExposedDefaultHeaders&) -> vesk_core::Json {
            if (std::holds_alternative<common::Oauth2AuthorizationRequest>(request)) return {{"url", nullptr}};
            return {{"result", nullptr}, {"success", true}};
        },
        {"request", "headers"}));
    GoogleAdminApiRoutes::create(scope(), *router(), config(), master_key_policy(), services().client_aware_service,
                                 services().verify_token_service, cache());
}

std::string GoogleAdminApiPlugin::initialize_authorization(const std::string&, const handler::ExposedDefaultHeaders&) {
    return {};
}

vesk_core::Json GoogleAdminApiPlugin::initialize_custom_configuration(const vesk_core::Json&,
                                                                      const handler::ExposedDefaultHeaders&) {
    return nullptr;
}

void GoogleAdminApiPlugin::success_authorize_callback(const common::AuthorizeCallback&) {}

void GoogleAdminApiPlugin::remove_integration(const std::string&, const handler::ExposedDefaultHeaders&) {}

bool GoogleAdminApiPlugin::user_has_integration(const handler::ExposedDefaultHeaders&) { return true; }

void GoogleAdminApiPlugin::select_integration(const std::string&, const handler::ExposedDefaultHeaders&) {}

vesk_core::Json GoogleAdminApiPlugin::get_integration(const std::string&, const handler::ExposedDefaultHeaders&) {
    return nullptr;
}

VESK_REGISTER_PLUGIN(GoogleAdminApiPlugin)

}  // namespace vesk_server_plugins::google_admin
