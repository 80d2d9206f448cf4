#pragma once
// The base of every integration plug-in: a plug-in through which a user links an account
// at an outside service, by OAuth2 or by a custom configuration. Its constructor puts
// the six integration routes on the plug-in's router; each plug-in implements the seven
// hooks the routes call. It also builds, from the plug-in's IntegrationOptions, the
// helpers every plug-in uses (helper/integration_options.hpp) and holds what a
// master-key caller gets there (helper/master_key_policy.hpp), which the plug-in's
// routes ask before they look for the caller's integration.
//
//   POST   /integrations                    {"url": ...} for OAuth2, {"result", "success": true} for custom
//   POST   /integrations/{user_identifier}  select: {"success": true} or {"success": false, "error"}
//   GET    /integration-exists              {"has_integration": bool}; errors keep their status
//   DELETE /integrations/{user_identifier}  remove: as select
//   GET    /integrations/{user_identifier}  the record itself, or {"success": false, "error"}
//   GET    /success-authorize-callback      public; the OAuth2 callback (see below)
//
// The callback: a missing or invalid state answers 400 "invalid_request"; with a valid
// state (consumed at once) the browser always ends at the caller's callback URL: a
// provider error, or a hook failure, becomes OAuth2CallbackException, which the HTTP
// edge answers with a redirect carrying the code as the query parameter `error`; on
// success the answer is 307 to the callback URL unchanged.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/http/request.hpp"
#include "vesk_core/http/response.hpp"
#include "vesk_core/plugin/plugin.hpp"
#include "vesk_server_plugins/common/exception.hpp"
#include "vesk_server_plugins/common/helper/header.hpp"
#include "vesk_server_plugins/common/helper/integration.hpp"
#include "vesk_server_plugins/common/helper/integration_options.hpp"
#include "vesk_server_plugins/common/helper/master_key_policy.hpp"
#include "vesk_server_plugins/common/integration_hooks.hpp"
#include "vesk_server_plugins/common/integration_routes.hpp"
#include "vesk_server_plugins/common/requests.hpp"
#include "vesk_server_plugins/handler/header.hpp"
#include "vesk_server_plugins/handler/interface.hpp"
#include "vesk_server_plugins/handler/router.hpp"

namespace vesk_server_plugins::common {

using vesk_core::Json;
using handler::ExposedDefaultHeaders;

inline constexpr std::string_view INTEGRATIONS_WITH_USER_PATH = "/integrations/{user_identifier}";

class ThirdPartyIntegrationPlugin : public vesk_core::plugin::Plugin {
public:
    using bound_handler = handler::HttpHandler;

    // With the plug-in's options the base builds its state store; without, the plug-in
    // sets `integration_helper` itself, when it needs one, and master keys are refused as
    // keys of no client.
    ThirdPartyIntegrationPlugin(const vesk_core::plugin::PluginContext& context,
                                const helper::IntegrationOptions& options);
    explicit ThirdPartyIntegrationPlugin(const vesk_core::plugin::PluginContext& context);
    ~ThirdPartyIntegrationPlugin() override;

    const std::shared_ptr<handler::Router>& router() const noexcept { return router_; }
    // What master-key callers get from this plug-in.
    const std::shared_ptr<helper::MasterKeyPolicy>& master_key_policy() const noexcept { return master_key_policy_; }
    // The default credential master-key callers get where the plug-in's rule gives it
    // one; the next such request sees a replacement.
    void with_authentication_scheme(helper::MasterKeyPolicy::Credential scheme);
    helper::MasterKeyPolicy::Credential auth_scheme() const;
    // "/connectors/<name>/success-authorize-callback": prefixed with VESK_API_URL it is
    // the redirect URI the OAuth2 plug-ins give their provider.
    std::string authorize_callback_url() const;
    // The redirect URI itself: VESK_API_URL followed directly by authorize_callback_url(),
    // built at each use; 500 naming the setting when VESK_API_URL is unset or empty.
    std::string get_redirect_uri() const;

    // The callback's error codes: "access_denied" is cancelled_error, any other
    // provider error integration_error.
    static VeskOAuth2ErrorEnum oauth2_error_for_provider(std::string_view provider_error) {
        return common::oauth2_error_for_provider(provider_error);
    }

    // Hooks. A plug-in that supports only one way of linking throws, from the other,
    // an error without HTTP status (vesk_core::NotImplementedError).
    VESK_INTEGRATION_HOOKS(std::string, = 0);

    // The route handlers (public so that tests and the catalogue can reach them).
    Json handle_initialize_authorization(const AuthorizationRequest& request, const ExposedDefaultHeaders& headers);
    Json handle_select_integration(const std::string& user_identifier, const ExposedDefaultHeaders& headers);
    Json handle_user_has_integration(const ExposedDefaultHeaders& headers);
    Json handle_remove_integration(const std::string& user_identifier, const ExposedDefaultHeaders& headers);
    Json handle_get_integration(const std::string& user_identifier, const ExposedDefaultHeaders& headers);
    vesk_core::http::Response handle_success_authorize_callback(vesk_core::http::Request& request);

protected:
    // The connector's OAuth2 states and store lookups; the callback route needs it.
    std::shared_ptr<helper::IntegrationHelper> integration_helper;
    // The identity behind a request.
    const helper::HeaderHelper header_helper_;

private:
    ThirdPartyIntegrationPlugin(const vesk_core::plugin::PluginContext& context,
                                const helper::IntegrationOptions& options, bool with_state_store);

    std::shared_ptr<helper::MasterKeyPolicy> master_key_policy_;
    std::shared_ptr<handler::Router> router_;
};

}  // namespace vesk_server_plugins::common
