#pragma once
// The Google plug-in "google": links a user's Google account through OAuth 2.0 and is
// the base of the Drive, Docs and Mail plug-ins, which change its name, scopes and
// routes container.
//
// The stored form of a Google integration: user_identifier is the account's e-mail
// address, auth_string the token JSON
//   {"access_token": "...", "refresh_token": "..." or null, "expiry": "..." or null}
// where "expiry" is UTC without a zone designator (YYYY-MM-DDTHH:MM:SS[.ffffff]), and
// auth_scopes the scopes asked for.
//
// Tokens never outlive their integration: removal revokes the refresh token (which ends
// the whole grant at Google) or, when there is none, the access token, then deletes the
// record; a callback that fails after the code exchange (a duplicate account, a failed
// user-info request, the store refusing) revokes the tokens it obtained. A revocation
// Google answers with an error is logged and the removal goes on; one that gets no
// answer fails the removal and the record stays.
#include <memory>
#include <string>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/auth/scheme.hpp"
#include "vesk_server_plugins/common/integration_hooks.hpp"
#include "vesk_server_plugins/common/plugin.hpp"
#include "vesk_server_plugins/google/oauth/google_addresses.hpp"
#include "vesk_server_plugins/google/router.hpp"

namespace vesk_server_plugins::google {

class GoogleApiPlugin : public common::ThirdPartyIntegrationPlugin {
public:
    VESK_PLUGIN_IDENTITY("google", "0.1.0", "Google API plugin");
    static constexpr std::size_t DEFAULT_TOKEN_LENGTH = 16;

    // "openid", userinfo.email, userinfo.profile.
    static const std::vector<std::string>& default_scope();

    // Builds a routes container for a plug-in (the hook the Drive, Docs and Mail
    // plug-ins use to install theirs).
    using RoutesFactory = std::function<std::shared_ptr<GoogleApiRoutes>(GoogleApiPlugin& plugin)>;

    explicit GoogleApiPlugin(const vesk_core::plugin::PluginContext& context);

    const std::vector<std::string>& scope() const noexcept { return scope_; }
    const vesk_core::Json& client_config() const noexcept { return client_config_; }
    const std::shared_ptr<GoogleApiRoutes>& routes() const noexcept { return routes_; }

    VESK_INTEGRATION_HOOKS(std::string, override);

    // What every routes container of a Google plug-in is built from.
    std::shared_ptr<GoogleApiRoutes> make_routes_container_of_base();
    template <class T>
    std::shared_ptr<T> make_routes_container() {
        return GoogleApiRoutes::create<T>(*router(), master_key_policy(), services().client_aware_service,
                                          services().verify_token_service,
                                          services().third_party_integration_service, cache(), config());
    }

    // The e-mail address of the account an access token belongs to.
    std::string get_google_user_identifier(const std::string& token) const;

protected:
    // For the Google plug-ins built on this one: their scopes and routes container.
    GoogleApiPlugin(const vesk_core::plugin::PluginContext& context, std::vector<std::string> scope,
                    const RoutesFactory& set_routes);

    // Revokes at Google; the answer's status, or the HTTP client's error when none came.
    long revoke_google_token(const std::string& token) const;
    oauth::GoogleAddresses addresses() const;

private:
    // Revokes the integration's grant and deletes it (its renewal lock held, when any).
    void remove_revoked(const vesk_core::store::ThirdPartyIntegrationAuth& integration, const vesk_core::Json& tokens);
    // Revokes the tokens of a failed callback, logging (never throwing) a failure.
    void revoke_unused_grant(const std::string& access_token, const std::optional<std::string>& refresh_token) const;
    const std::string& configured_client_value(const char* member) const;

    std::vector<std::string> scope_;
    vesk_core::Json client_config_;
    std::shared_ptr<GoogleApiRoutes> routes_;
};

}  // namespace vesk_server_plugins::google
