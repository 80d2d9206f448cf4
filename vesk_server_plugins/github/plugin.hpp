#pragma once
// The GitHub plug-in "github": links a user's GitHub accounts through GitHub's OAuth app
// web flow and gives master-key callers the server's own token (GITHUB_API_KEY, read
// once at construction).
//
// The stored form of a GitHub integration: user_identifier is the account's login,
// auth_string the bare access token, auth_scopes GitHub's granted `scope` split at
// commas (an empty scope stores none).
//
// Tokens never outlive their integration: removal revokes the grant at GitHub (404, a
// grant GitHub no longer knows, is passed over; any other failure keeps the record), and
// a callback that fails after the code exchange revokes the new token alone, never the
// grant, which may hold an account linked before.
//
// Settings read at every use: GITHUB_CLIENT_ID, GITHUB_CLIENT_SECRET, VESK_API_URL (500
// naming the key when unset, before anything is sent) and the addresses of
// github/http/addresses.hpp.
#include <memory>
#include <string>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/common/integration_hooks.hpp"
#include "vesk_server_plugins/common/plugin.hpp"
#include "vesk_server_plugins/github/http/addresses.hpp"
#include "vesk_server_plugins/github/router.hpp"

namespace vesk_server_plugins::github {

class GithubApiPlugin : public common::ThirdPartyIntegrationPlugin {
public:
    VESK_PLUGIN_IDENTITY("github", "0.1.0", "Github API plugin");
    static constexpr const char* CURRENT_API_VERSION = "2022-11-28";
    static constexpr std::int64_t GITHUB_STATE_CACHE_TTL = 600;
    static constexpr std::int64_t DEFAULT_TIMEOUT = 10;
    static constexpr const char* kApiKeyKey = "GITHUB_API_KEY";

    // "repo", "project", "read:user", "read:org".
    static const std::vector<std::string>& auth_scopes();

    explicit GithubApiPlugin(const vesk_core::plugin::PluginContext& context);

    VESK_INTEGRATION_HOOKS(std::string, override);

    const std::shared_ptr<GithubApiRoutes>& routes() const noexcept { return routes_; }

    http::GithubAddresses addresses() const;
    // VESK_API_URL followed by the callback path.
    std::string get_redirect_uri() const;

private:
    // GitHub's token answer for a code; GithubApiError for an error status.
    vesk_core::Json get_github_access_token(const std::string& code) const;
    std::string get_github_user_identifier(const std::string& token) const;
    // Revokes the token of a failed callback, logging (never throwing) a failure.
    void revoke_unused_token(const std::string& token) const;

    std::shared_ptr<GithubApiRoutes> routes_;
};

}  // namespace vesk_server_plugins::github
