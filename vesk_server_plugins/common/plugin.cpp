#include "vesk_server_plugins/common/plugin.hpp"

#include "vesk_server_plugins/handler/decorators.hpp"
#include "vesk_server_plugins/handler/route.hpp"

namespace vesk_server_plugins::common {

ThirdPartyIntegrationPlugin::ThirdPartyIntegrationPlugin(const vesk_core::plugin::PluginContext& context,
                                                         const helper::IntegrationOptions& options)
    : ThirdPartyIntegrationPlugin(context, options, true) {}

ThirdPartyIntegrationPlugin::ThirdPartyIntegrationPlugin(const vesk_core::plugin::PluginContext& context)
    : ThirdPartyIntegrationPlugin(context, helper::IntegrationOptions{}, false) {}

ThirdPartyIntegrationPlugin::ThirdPartyIntegrationPlugin(const vesk_core::plugin::PluginContext& context,
                                                         const helper::IntegrationOptions& options,
                                                         bool with_state_store)
    : Plugin(context),
      integration_helper(with_state_store ? helper::make_integration_helper(*this, options) : nullptr),
      header_helper_(services().client_aware_service, services().verify_token_service),
      master_key_policy_(std::make_shared<helper::MasterKeyPolicy>(options.master_key)),
      router_(injected<handler::Router>()) {
    if (!router_) router_ = std::make_shared<handler::Router>();  // built without an HTTP handler (tests, tools)
    using handler::route;
    const std::string with_user(INTEGRATIONS_WITH_USER_PATH);
    router_->post("/integrations")(route("_handle_initialize_authorization", "Handle integration initialization request.",
                                         &ThirdPartyIntegrationPlugin::handle_initialize_authorization, this,
                                         {"request", "headers"}));
    router_->post(with_user)(route("_handle_select_integration", "Handle integration selection request.",
                                   &ThirdPartyIntegrationPlugin::handle_select_integration, this,
                                   {"user_identifier", "headers"}));
    router_->get("/integration-exists")(route("_handle_user_has_integration", "Handle user integration existence check.",
                                              &ThirdPartyIntegrationPlugin::handle_user_has_integration, this,
                                              {"headers"}));
    router_->delete_(with_user)(route("_handle_remove_integration", "Handle integration removal request.",
                                      &ThirdPartyIntegrationPlugin::handle_remove_integration, this,
                                      {"user_identifier", "headers"}));
    router_->get(with_user)(route("_handle_get_integration", "Handle get integration request.",
                                  &ThirdPartyIntegrationPlugin::handle_get_integration, this,
                                  {"user_identifier", "headers"}));
    auto callback = router_->get("/success-authorize-callback")(
        route("success_authorize_callback", "Handle successful authorization callback.",
              &ThirdPartyIntegrationPlugin::handle_success_authorize_callback, this, {"request"}));
    handler::public_route(callback);
}

ThirdPartyIntegrationPlugin::~ThirdPartyIntegrationPlugin() = default;

void ThirdPartyIntegrationPlugin::with_authentication_scheme(helper::MasterKeyPolicy::Credential scheme) {
    master_key_policy_->set_default_credential(std::move(scheme));
}

helper::MasterKeyPolicy::Credential ThirdPartyIntegrationPlugin::auth_scheme() const {
    return master_key_policy_->default_credential();
}

std::string ThirdPartyIntegrationPlugin::authorize_callback_url() const { return authorize_callback_path(name()); }

std::string ThirdPartyIntegrationPlugin::get_redirect_uri() const { return authorize_redirect_uri(config().get(), name()); }

Json ThirdPartyIntegrationPlugin::handle_initialize_authorization(const AuthorizationRequest& request,
                                                                  const ExposedDefaultHeaders& headers) {
    return authorization_answer(
        request, [&](const std::string& callback_url) { return Json(initialize_authorization(callback_url, headers)); },
        [&](const Json& configuration) { return initialize_custom_configuration(configuration, headers); });
}

Json ThirdPartyIntegrationPlugin::handle_select_integration(const std::string& user_identifier,
                                                            const ExposedDefaultHeaders& headers) {
    return success_or_failure_answer([&] { select_integration(user_identifier, headers); });
}

Json ThirdPartyIntegrationPlugin::handle_user_has_integration(const ExposedDefaultHeaders& headers) {
    return Json{{"has_integration", user_has_integration(headers)}};
}

Json ThirdPartyIntegrationPlugin::handle_remove_integration(const std::string& user_identifier,
                                                            const ExposedDefaultHeaders& headers) {
    return success_or_failure_answer([&] { remove_integration(user_identifier, headers); });
}

Json ThirdPartyIntegrationPlugin::handle_get_integration(const std::string& user_identifier,
                                                         const ExposedDefaultHeaders& headers) {
    return read_or_failure_answer([&] { return get_integration(user_identifier, headers); });
}

vesk_core::http::Response ThirdPartyIntegrationPlugin::handle_success_authorize_callback(vesk_core::http::Request& request) {
    return answer_authorize_callback(request, integration_helper.get(), name(),
                                     [this](const AuthorizeCallback& callback) { success_authorize_callback(callback); });
}

}  // namespace vesk_server_plugins::common
