#pragma once
// The ketari plug-in "ketari": links a user's account of the ketari HR and payroll
// service through OAuth2, in which the service names the tenant on its redirect, and
// reads the user's own record (POST /userinfo).
//
// Linking: POST /integrations gives KETARI_AUTHORIZATION_URL with exactly
// response_type=code, client_id, redirect_uri, scope=all and state, form-encoded. The
// state holds the client and user only: the tenant arrives with the callback
// (`tenant`), which exchanges the code at KETARI_BASE_URL + "/oauth/token" (HTTP Basic
// with KETARI_CLIENT_ID and KETARI_CLIENT_SECRET, header "Tenant"), reads the account's
// e-mail from /<version>/users/me and stores the record
//   user_identifier  "<email>_<tenant>" (one account per tenant)
//   auth_string      the token answer with "tenant" (auth/auth.hpp)
//   auth_scopes      its "scope" cut at commas
// A tenant that is missing, empty or holds control characters fails the callback; so
// does any failure of the two requests, and nothing is stored then.
//
// Reading an integration (for clients that may read integrations) refreshes its tokens
// every time and answers the record with the new stored form, tokens included: that is
// what such a client reads it for. Removal deletes the record and calls nothing at the
// service; it waits for a renewal of the account in flight (common/single_refresh.hpp),
// so no renewal stores tokens back into a removed account.
#include <chrono>
#include <memory>
#include <string>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/common/integration_hooks.hpp"
#include "vesk_server_plugins/common/plugin.hpp"
#include "vesk_server_plugins/ketari/router.hpp"

namespace vesk_server_plugins::common {
class SingleRefresh;
}

namespace vesk_server_plugins::ketari {

class KetariPlugin : public common::ThirdPartyIntegrationPlugin {
public:
    VESK_PLUGIN_IDENTITY("ketari", "0.1.0", "Ketari API plugin");
    static constexpr std::chrono::seconds DEFAULT_TIMEOUT{10};

    explicit KetariPlugin(const vesk_core::plugin::PluginContext& context);
    ~KetariPlugin() override;

    std::string authorization_url() const;
    std::string base_url() const;
    std::string api_version() const;

    VESK_INTEGRATION_HOOKS(std::string, override);

    const std::shared_ptr<KetariApiRoutes>& routes() const noexcept { return routes_; }
    const std::shared_ptr<const common::SingleRefresh>& single_refresh() const noexcept { return single_refresh_; }

private:
    void set_routes();
    // The token answer with "tenant"; UnauthorizedException unless the service answers 200.
    vesk_core::Json get_token(const std::string& code, const std::string& tenant) const;
    // "<email>_<tenant>" of the account the access token belongs to.
    std::string get_user_identifier(const std::string& access_token, const std::string& tenant) const;

    std::shared_ptr<const common::SingleRefresh> single_refresh_;
    std::shared_ptr<KetariApiRoutes> routes_;
};

}  // namespace vesk_server_plugins::ketari
