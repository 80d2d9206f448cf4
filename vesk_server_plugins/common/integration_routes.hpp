#pragma once
// The logic of the integration routes, shared by the two integration plug-in bases (the
// plug-ins with their own operations and the remote-tool plug-ins), which register the
// same routes in their own order, under their own names and descriptions.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/host_fwd.hpp"
#include "vesk_core/http/request.hpp"
#include "vesk_core/http/response.hpp"
#include "vesk_server_plugins/common/exception.hpp"
#include "vesk_server_plugins/common/requests.hpp"

namespace vesk_server_plugins::common {

namespace helper {
class IntegrationHelper;
}

// What the provider sent back to the callback route.
struct AuthorizeCallback {
    // The decoded state: client_id, user_id, state_code and the plug-in's own members.
    vesk_core::Json state;
    // Every other query parameter ("code", "scope", an empty "error", ...), first value
    // of each name.
    std::map<std::string, std::string> parameters;

    std::optional<std::string> parameter(const std::string& name) const;

    // The client and user ids the state brings back, checked to be UUID texts before
    // anything is stored for them; ValueError "The OAuth2 state does not name a client
    // and a user." otherwise.
    struct StateIds {
        std::string client_id;
        std::string user_id;
    };
    StateIds state_ids() const;
};

// "/connectors/<name>/success-authorize-callback".
std::string authorize_callback_path(const std::string& plugin_name);
// VESK_API_URL followed directly by authorize_callback_path(); 500 naming the setting
// when VESK_API_URL is unset or empty.
std::string authorize_redirect_uri(const vesk_core::ConfigService* config, const std::string& plugin_name);

// "access_denied" is cancelled_error, any other provider error integration_error.
VeskOAuth2ErrorEnum oauth2_error_for_provider(std::string_view provider_error);

// POST /integrations: {"url": oauth2(callback_url)} for the OAuth2 kind, {"result":
// custom(configuration), "success": true} for the custom kind; errors pass.
vesk_core::Json authorization_answer(const AuthorizationRequest& request,
                                     const std::function<vesk_core::Json(const std::string& callback_url)>& oauth2,
                                     const std::function<vesk_core::Json(const vesk_core::Json& configuration)>& custom);

// Select and remove: {"success": true} once `operation` returns, {"success": false,
// "error": <its message>} when it throws; both are ordinary answers.
vesk_core::Json success_or_failure_answer(const std::function<void()>& operation);
// Read: what `read` gives, or {"success": false, "error": ...} when it throws, with
// `failure_text` when given, else the error's own message.
vesk_core::Json read_or_failure_answer(const std::function<vesk_core::Json()>& read,
                                       const std::optional<std::string>& failure_text = std::nullopt);

// The OAuth2 callback: a missing or invalid state answers 400 "invalid_request"; with a
// valid state (consumed at once) the browser always ends at the caller's callback URL: a
// provider error, or a failure of `complete`, becomes OAuth2CallbackException (the HTTP
// edge redirects with the code as `error`); on success the answer is 307 to the callback
// URL unchanged.
vesk_core::http::Response answer_authorize_callback(vesk_core::http::Request& request,
                                                    const helper::IntegrationHelper* integration_helper,
                                                    const std::string& plugin_name,
                                                    const std::function<void(const AuthorizeCallback&)>& complete);

}  // namespace vesk_server_plugins::common
