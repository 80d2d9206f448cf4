#pragma once
// The directory plug-in's routes container: every admitted caller gets a new
// service-account credential with the plug-in's scopes. A master key is admitted as the
// plug-in's master-key policy says (a server token: as it is); any other caller must name a known client and carry a valid bearer token (the
// caller is not compared with the user whose groups are listed). The service account's
// tokens are granted once and reused until they expire (google/auth/shared_renewal.hpp).
#include <memory>
#include <string>
#include <vector>

#include "vesk_core/authentication/client_aware_service.hpp"
#include "vesk_core/authentication/verify_token_service.hpp"
#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_server_plugins/common/helper/header.hpp"
#include "vesk_server_plugins/common/helper/master_key_policy.hpp"
#include "vesk_server_plugins/google/auth/service_account.hpp"
#include "vesk_server_plugins/google/routes/auth_scheme_getter.hpp"
#include "vesk_server_plugins/handler/router.hpp"

namespace vesk_server_plugins::google_admin {

class GoogleAdminApiRoutes : public std::enable_shared_from_this<GoogleAdminApiRoutes> {
public:
    // `cache` (may be null) keeps the service account's tokens for the requests after.
    GoogleAdminApiRoutes(std::vector<std::string> scopes, std::shared_ptr<vesk_core::ConfigService> config,
                         std::shared_ptr<const common::helper::MasterKeyPolicy> master_key_policy,
                         std::shared_ptr<vesk_core::authentication::ClientAwareService> client_aware_service,
                         std::shared_ptr<vesk_core::authentication::VerifyTokenService> verify_token_service,
                         std::shared_ptr<vesk_core::cache::CacheService> cache = nullptr);

    // Builds the container and registers POST /list_groups on `router`; the route keeps
    // the container alive.
    static std::shared_ptr<GoogleAdminApiRoutes> create(
        std::vector<std::string> scopes, handler::Router& router, std::shared_ptr<vesk_core::ConfigService> config,
        std::shared_ptr<const common::helper::MasterKeyPolicy> master_key_policy,
        std::shared_ptr<vesk_core::authentication::ClientAwareService> client_aware_service,
        std::shared_ptr<vesk_core::authentication::VerifyTokenService> verify_token_service,
        std::shared_ptr<vesk_core::cache::CacheService> cache = nullptr);

    std::shared_ptr<const google::auth::GoogleCredentials> get_auth_scheme(
        const handler::ExposedDefaultHeaders& headers) const;
    std::shared_ptr<const google::auth::ServiceAccountGoogleCredentials> get_google_credentials() const;

    const std::vector<std::string>& scopes() const noexcept { return scopes_; }

private:
    std::vector<std::string> scopes_;
    std::shared_ptr<vesk_core::ConfigService> config_;
    std::shared_ptr<const common::helper::MasterKeyPolicy> master_key_policy_;
    common::helper::HeaderHelper header_helper_;
    std::shared_ptr<const google::oauth::TokenRenewal> renewal_;
};

}  // namespace vesk_server_plugins::google_admin
