#include "vesk_server_plugins/common/integration_routes.hpp"

#include <exception>
#include <stdexcept>
#include <typeinfo>
#include <utility>
#include <vector>

#include "vesk_core/config/config_service.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_core/redaction/known_secrets.hpp"
#include "vesk_core/redaction/outside_failure.hpp"
#include "vesk_core/redaction/without_secrets.hpp"
#include "vesk_server_plugins/common/helper/integration.hpp"
#include "vesk_server_plugins/common/helper/uuid_text.hpp"
#include "vesk_server_plugins/common/link_failure_log.hpp"

namespace vesk_server_plugins::common {
namespace {

using vesk_core::Json;

// A route's failure answer may quote an outside service: it leaves without the call's secrets.
std::string integration_error_text(std::exception_ptr error) {
    try {
        std::rethrow_exception(std::move(error));
    } catch (const vesk_core::VeskException& failure) {
        return vesk_core::redaction::without_secrets(failure.message());  // whole, where what() would stop at a NUL
    } catch (const std::exception& failure) {
        return vesk_core::redaction::without_secrets(failure.what());
    } catch (...) {
        return "Unknown error";
    }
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

// Why a state was refused, from its nested cause: a malformed state says how; one that
// decodes but is not in the cache was never issued, has expired or was used already.
std::string state_refusal_cause(const InvalidOAuth2StateException& refused) {
    try {
        std::rethrow_if_nested(refused);
    } catch (const InvalidOAuth2StateException&) {
        return "the state is unknown, expired or already used";
    } catch (const std::invalid_argument& malformed) {
        return std::string("the state cannot be read (") + malformed.what() + ")";
    } catch (const vesk_core::VeskException& failure) {
        return "the state could not be checked: " + failure.message();  // the cache's, say
    } catch (...) {
        // A parser's text would quote the state.
        return "the state cannot be read";
    }
    return "the state is unknown, expired or already used";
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

std::string authorize_callback_path(const std::string& plugin_name) {
    return "/connectors/" + plugin_name + "/success-authorize-callback";
}

std::string authorize_redirect_uri(const vesk_core::ConfigService* config, const std::string& plugin_name) {
    const auto base = config != nullptr ? config->get_string("VESK_API_URL") : std::nullopt;
    if (!base || base->empty()) {
        throw vesk_core::VeskException("VESK_API_URL is not configured; the redirect address of " + plugin_name +
                                           " cannot be built.",
                                       500);
    }
    return *base + authorize_callback_path(plugin_name);
}

VeskOAuth2ErrorEnum oauth2_error_for_provider(std::string_view provider_error) {
    return provider_error == "access_denied" ? VeskOAuth2ErrorEnum::CANCELLED_ERROR : VeskOAuth2ErrorEnum::INTEGRATION_ERROR;
}

Json authorization_answer(const AuthorizationRequest& request, const std::function<Json(const std::string&)>& oauth2,
                          const std::function<Json(const Json&)>& custom) {
    if (const auto* oauth = std::get_if<Oauth2AuthorizationRequest>(&request)) {
        return Json{{"url", oauth2(oauth->callback_url)}};
    }
    Json result = custom(std::get<CustomConfigurationRequest>(request).configuration.value);
    return Json{{"result", std::move(result)}, {"success", true}};
}

Json success_or_failure_answer(const std::function<void()>& operation) {
    try {
        operation();
        return Json{{"success", true}};
    } catch (...) {
        return Json{{"success", false}, {"error", integration_error_text(std::current_exception())}};
    }
}

Json read_or_failure_answer(const std::function<Json()>& read, const std::optional<std::string>& failure_text) {
    try {
        return read();
    } catch (...) {
        return Json{{"success", false},
                    {"error", failure_text ? *failure_text : integration_error_text(std::current_exception())}};
    }
}

vesk_core::http::Response answer_authorize_callback(vesk_core::http::Request& request,
                                                    const helper::IntegrationHelper* integration_helper,
                                                    const std::string& plugin_name,
                                                    const std::function<void(const AuthorizeCallback&)>& complete) {
    // The secrets the browser brought (the code, the state, any token) stay out of the
    // warnings; the provider's `error` and `scope` are no secrets and say what happened.
    // Their forms are worked out only for a warning: a link that succeeds needs none.
    std::vector<std::string> carried_values;
    for (const auto& [name, value] : request.query_params()) {
        if (name == "code" || name == "state" || name.find("token") != std::string::npos)
            carried_values.push_back(value);
    }
    const auto warn = [&](std::string_view code, const std::string& cause) {
        vesk_core::redaction::KnownSecrets carried;
        for (const auto& value : carried_values) carried.add(value);
        warn_link_failed(plugin_name, code, cause, carried);
    };
    const auto state = request.query_param("state");
    if (!state || state->empty()) {
        warn("invalid_request", "the callback carries no state");
        throw InvalidOAuth2StateException();
    }
    if (integration_helper == nullptr) {
        throw std::logic_error("Plug-in " + plugin_name + " has no integration helper for its OAuth2 callback");
    }
    std::pair<Json, std::string> state_and_callback;
    try {
        state_and_callback = integration_helper->get_state_data(state);
    } catch (const InvalidOAuth2StateException& refused) {
        warn("invalid_request", state_refusal_cause(refused));
        throw;
    }
    auto& [state_data, callback_url] = state_and_callback;

    const auto provider_error = request.query_param("error");
    if (provider_error && !provider_error->empty()) {
        const VeskOAuth2ErrorEnum error = oauth2_error_for_provider(*provider_error);
        warn(error_code(error),
             error == VeskOAuth2ErrorEnum::CANCELLED_ERROR
                 ? std::string("the user refused consent at the provider")
                 : "the provider answered " + vesk_core::redaction::oauth_error_text(
                                                  *provider_error, vesk_core::redaction::OAuthEndpoint::kAuthorization));
        throw OAuth2CallbackException(error, callback_url);
    }
    try {
        AuthorizeCallback callback;
        for (const auto& [name, value] : request.query_params()) {
            if (name != "state") callback.parameters.emplace(name, value);  // emplace keeps the first value
        }
        callback.state = std::move(state_data);
        complete(callback);
        return vesk_core::http::Response::redirect(callback_url, 307);
    } catch (...) {
        const VeskOAuth2ErrorEnum error = oauth2_error_for_exception(std::current_exception());
        warn(error_code(error), link_failure_cause(std::current_exception()));
        std::throw_with_nested(OAuth2CallbackException(error, callback_url));
    }
}

}  // namespace vesk_server_plugins::common
