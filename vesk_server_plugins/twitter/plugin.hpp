#pragma once
// The X plug-in "twitter": links a user's X account through OAuth 2.0 with PKCE (S256)
// as a confidential client, and serves the tweet and user routes (router.hpp).
//
// Linking: POST /integrations gives TWITTER_AUTH_URL with response_type, client_id,
// redirect_uri, scope, state, code_challenge and code_challenge_method=S256, in this
// order, form-encoded. The state holds the client and user only; the code verifier (64
// random bytes, URL-safe base64: 86 characters) stays in the cache under the state's
// code for the state's lifetime and is taken once by the callback. The callback
// exchanges the code (with the verifier and redirect_uri) at TWITTER_TOKEN_URL, reads
// the account's username from /2/users/me and stores the record
//   user_identifier  the username
//   auth_string      the token answer in the stored form (auth/token_form.hpp)
//   auth_scopes      its "scope" cut at blanks
// A failure after the exchange revokes the new tokens (failures of that logged) and
// keeps its own error code.
//
// Removal revokes the access token, then the refresh token, each with its hint, then
// deletes the record. A revocation answered with an error status is logged and removal
// goes on (the token is dead either way, or X no longer knows it); one that gets no
// answer fails the removal and the record stays. Reading answers the record without
// its auth_string.
#include <memory>
#include <string>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/common/integration_hooks.hpp"
#include "vesk_server_plugins/common/plugin.hpp"
#include "vesk_server_plugins/twitter/router.hpp"

namespace vesk_server_plugins::common {
class SingleRefresh;
}

namespace vesk_server_plugins::twitter {

class TwitterApiPlugin : public common::ThirdPartyIntegrationPlugin {
public:
    VESK_PLUGIN_IDENTITY("twitter", "0.1.0", "Twitter API plugin");
    static constexpr std::size_t DEFAULT_CODE_VERIFIER_LENGTH = 64;

    // The scopes asked for, in order; "offline.access" makes X issue a refresh token.
    static const std::vector<std::string>& auth_scopes();

    explicit TwitterApiPlugin(const vesk_core::plugin::PluginContext& context);
    ~TwitterApiPlugin() override;

    // RFC 7636 S256: URL-safe base64 of the verifier's SHA-256, without "=".
    static std::string create_code_challenge(const std::string& verifier);

    VESK_INTEGRATION_HOOKS(std::string, override);

    const std::shared_ptr<TwitterApiRoutes>& routes() const noexcept { return routes_; }
    // The cache key of the verifier of the state with `state_code`.
    std::string verifier_key(const std::string& state_code) const;

private:
    void set_routes();
    std::string get_twitter_user_identifier(const std::string& access_token) const;
    void revoke_unused_tokens(const vesk_core::Json& token) const;

    std::shared_ptr<const common::SingleRefresh> single_refresh_;
    std::shared_ptr<TwitterApiRoutes> routes_;
};

}  // namespace vesk_server_plugins::twitter
