#pragma once
// The routes container of the Google plug-ins: it chooses the credential of each request
// and registers the plug-in's route groups (the base registers POST /userinfo).
//
// Credential choice: a master key ("X-Api-Key" listed in VESK_WHITELISTED_KEYS) gets what
// the plug-in's master-key policy gives it (common/helper/master_key_policy.hpp): the
// default credential; with none set the request fails with 503 naming the plug-in,
// instead of an internal error. Every other caller gets a new GoogleCredentials
// from the stored token JSON of the user's integration of `integration_name()`: the one
// named by "x-vesk-integration", or the selected one; none gives
// IntegrationDoesNotExistException (404, "DEFAULT" when no account was named). Its
// credentials objects share the account's renewed tokens (auth/shared_renewal.hpp): one
// grant per expired token across the processes on the cache, reused until it expires.
//
// Containers are made with create<T>(...), which runs init_routes() on the complete
// object so a subclass's route groups are the ones registered.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "vesk_core/authentication/client_aware_service.hpp"
#include "vesk_core/authentication/verify_token_service.hpp"
#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_core/store/third_party_integration_service.hpp"
#include "vesk_server_plugins/auth/scheme.hpp"
#include "vesk_server_plugins/common/helper/header.hpp"
#include "vesk_server_plugins/common/helper/master_key_policy.hpp"
#include "vesk_server_plugins/google/routes/auth_scheme_getter.hpp"
#include "vesk_server_plugins/handler/router.hpp"

namespace vesk_server_plugins::common {
class SingleRefresh;
}

namespace vesk_server_plugins::google {

class GoogleApiRoutes : public std::enable_shared_from_this<GoogleApiRoutes> {
public:
    static constexpr const char* INTEGRATION_NAME = "google";

    GoogleApiRoutes(handler::Router& router, std::shared_ptr<const common::helper::MasterKeyPolicy> master_key_policy,
                    std::shared_ptr<vesk_core::authentication::ClientAwareService> client_aware_service,
                    std::shared_ptr<vesk_core::authentication::VerifyTokenService> verify_token_service,
                    std::shared_ptr<vesk_core::store::ThirdPartyIntegrationService> third_party_integration_service,
                    std::shared_ptr<vesk_core::cache::CacheService> cache,
                    std::shared_ptr<vesk_core::ConfigService> config);
    virtual ~GoogleApiRoutes() = default;
    GoogleApiRoutes(const GoogleApiRoutes&) = delete;
    GoogleApiRoutes& operator=(const GoogleApiRoutes&) = delete;

    template <class T, class... Args>
    static std::shared_ptr<T> create(Args&&... args) {
        auto routes = std::make_shared<T>(std::forward<Args>(args)...);
        static_cast<GoogleApiRoutes&>(*routes).init_routes();
        return routes;
    }

    // The credential of one request (see above).
    std::shared_ptr<const auth::GoogleCredentials> get_auth_scheme(const handler::ExposedDefaultHeaders& headers) const;
    // get_auth_scheme as route groups take it; it keeps this container alive.
    routes::GetAuthScheme auth_scheme_getter() const;

    const std::string& integration_name() const noexcept { return integration_name_; }

    // The credential of the caller's stored integration `record`, sharing its renewals.
    std::shared_ptr<const auth::GoogleCredentials> credentials_of(
        const vesk_core::store::ThirdPartyIntegrationAuth& record) const;
    const std::shared_ptr<const common::SingleRefresh>& single_refresh() const noexcept { return single_refresh_; }

protected:
    // Registers the route groups; the base: GoogleUserRoutes (POST /userinfo).
    virtual void init_routes();
    // Nothing for a caller without a master key; for one with, the default credential as
    // Google credentials (any other scheme stands for a fixed access token), or the
    // policy's refusal thrown.
    std::optional<std::shared_ptr<const auth::GoogleCredentials>> master_key_credentials(
        const handler::ExposedDefaultHeaders& headers) const;

    handler::Router& router_;
    std::shared_ptr<vesk_core::cache::CacheService> cache_;
    std::shared_ptr<vesk_core::ConfigService> config_;
    common::helper::HeaderHelper header_helper_;
    std::shared_ptr<const common::helper::MasterKeyPolicy> master_key_policy_;
    std::shared_ptr<vesk_core::store::ThirdPartyIntegrationService> third_party_integration_service_;
    std::shared_ptr<const common::SingleRefresh> single_refresh_;
    // The connector looked up; a subclass sets its own in its constructor or init_routes.
    std::string integration_name_ = INTEGRATION_NAME;
};

// The credential of a stored Google integration: its token JSON's "access_token",
// "refresh_token" and "expiry" (each required, each may be null). Throws
// std::invalid_argument naming what is wrong, never quoting a token.
std::shared_ptr<auth::GoogleCredentials> credentials_from_token_json(
    const std::string& auth_string, std::shared_ptr<const vesk_core::ConfigService> config);

}  // namespace vesk_server_plugins::google
