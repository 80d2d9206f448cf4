#include "vesk_server_plugins/common/plugin.hpp"

#include <exception>
#include <stdexcept>
#include <typeinfo>

#include "vesk_core/config/config_service.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_server_plugins/common/helper/uuid_text.hpp"
#include "vesk_server_plugins/handler/decorators.hpp"
#include "vesk_server_plugins/handler/route.hpp"

namespace vesk_server_plugins::common {
namespace {

std::string error_text(std::exception_ptr error) {
    try {
        std::rethrow_exception(std::move(error));
    } catch (const vesk_core::VeskException& failure) {
        return failure.message();  // whole, where what() would stop at a NUL
    } catch (const std::exception& failure) {
        return failure.what();
    } catch (...) {
        return "Unknown error";
    }
}

Json failure_answer(std::exception_ptr error) {
    return Json{{"success", false}, {"error", error_text(std::move(error))}};
}

// Only the exact host type is a duplicate account; a derived type is another failure.
VeskOAuth2ErrorEnum oauth2_error_for_exception(std::exception_ptr error) {
    try {
        std::rethrow_exception(std::move(error));
    } catch (const std::exception& failure) {
        if (typeid(failure) == typeid(vesk_core::UserAlreadyExistsException)) return VeskOAuth2ErrorEnum::USER_DUPLICATE_ERROR;
    } catch (...) {
    }
    return VeskOAuth2ErrorEnum::INTEGRATION_ERROR;
}

}  // namespace

std::optional<std::string> AuthorizeCallback::parameter(const std::string& name) const {
    const auto found = parameters.find(name);
    if (found == parameters.end()) return std::nullopt;
    return found->second;
}

AuthorizeCallback::StateIds AuthorizeCallback::state_ids() const {
    const Json client_id = state.is_object() ? state.value("client_id", Json()) : Json();
    const Json user_id = state.is_object() ? state.value("user_id", Json()) : Json();
    if (!helper::is_uuid_text(client_id) || !helper::is_uuid_text(user_id)) {
        throw vesk_core::ValueError("The OAuth2 state does not name a client and a user.");
    }
    return {client_id.get<std::string>(), user_id.get<std::string>()};
}

ThirdPartyIntegrationPlugin::ThirdPartyIntegrationPlugin(const vesk_core::plugin::PluginContext& context)
    : Plugin(context), router_(injected<handler::Router>()) {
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

std::string ThirdPartyIntegrationPlugin::authorize_callback_url() const {
    return "/connectors/" + name() + "/success-authorize-callback";
}

std::string ThirdPartyIntegrationPlugin::get_redirect_uri() const {
    const auto base = config() ? config()->get_string("VESK_API_URL") : std::nullopt;
    if (!base || base->empty()) {
        throw vesk_core::VeskException("VESK_API_URL is not configured; the redirect address of " + name() +
                                           " cannot be built.",
                                       500);
    }
    return *base + authorize_callback_url();
}

VeskOAuth2ErrorEnum ThirdPartyIntegrationPlugin::oauth2_error_for_provider(std::string_view provider_error) {
    return provider_error == "access_denied" ? VeskOAuth2ErrorEnum::CANCELLED_ERROR : VeskOAuth2ErrorEnum::INTEGRATION_ERROR;
}

Json ThirdPartyIntegrationPlugin::handle_initialize_authorization(const AuthorizationRequest& request,
                                                                  const ExposedDefaultHeaders& headers) {
    if (const auto* oauth2 = std::get_if<Oauth2AuthorizationRequest>(&request)) {
        return Json{{"url", initialize_authorization(oauth2->callback_url, headers)}};
    }
    const auto& custom = std::get<CustomConfigurationRequest>(request);
    Json result = initialize_custom_configuration(custom.configuration.value, headers);
    return Json{{"result", std::move(result)}, {"success", true}};
}

Json ThirdPartyIntegrationPlugin::handle_select_integration(const std::string& user_identifier,
                                                            const ExposedDefaultHeaders& headers) {
    try {
        select_integration(user_identifier, headers);
        return Json{{"success", true}};
    } catch (...) {
        return failure_answer(std::current_exception());
    }
}

Json ThirdPartyIntegrationPlugin::handle_user_has_integration(const ExposedDefaultHeaders& headers) {
    return Json{{"has_integration", user_has_integration(headers)}};
}

Json ThirdPartyIntegrationPlugin::handle_remove_integration(const std::string& user_identifier,
                                                            const ExposedDefaultHeaders& headers) {
    try {
        remove_integration(user_identifier, headers);
        return Json{{"success", true}};
    } catch (...) {
        return failure_answer(std::current_exception());
    }
}

Json ThirdPartyIntegrationPlugin::handle_get_integration(const std::string& user_identifier,
                                                         const ExposedDefaultHeaders& headers) {
    try {
        return get_integration(user_identifier, headers);
    } catch (...) {
        return failure_answer(std::current_exception());
    }
}

vesk_core::http::Response ThirdPartyIntegrationPlugin::handle_success_authorize_callback(vesk_core::http::Request& request) {
    const auto state = request.query_param("state");
    if (!state || state->empty()) throw InvalidOAuth2StateException();
    if (!integration_helper) {
        throw std::logic_error("Plug-in " + name() + " has no integration helper for its OAuth2 callback");
    }
    auto [state_data, callback_url] = integration_helper->get_state_data(state);

    const auto provider_error = request.query_param("error");
    if (provider_error && !provider_error->empty()) {
        throw OAuth2CallbackException(oauth2_error_for_provider(*provider_error), callback_url);
    }
    try {
        AuthorizeCallback callback;
        for (const auto& [name, value] : request.query_params()) {
            if (name != "state") callback.parameters.emplace(name, value);  // emplace keeps the first value
        }
        callback.state = std::move(state_data);
        success_authorize_callback(callback);
        return vesk_core::http::Response::redirect(callback_url, 307);
    } catch (...) {
        std::throw_with_nested(OAuth2CallbackException(oauth2_error_for_exception(std::current_exception()), callback_url));
    }
}

}  // namespace vesk_server_plugins::common
