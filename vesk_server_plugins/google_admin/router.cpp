#include "vesk_server_plugins/google_admin/router.hpp"

#include "vesk_server_plugins/common/refresh_lock.hpp"
#include "vesk_server_plugins/common/single_refresh.hpp"
#include "vesk_server_plugins/google/auth/shared_renewal.hpp"
#include "vesk_server_plugins/google_admin/routes/groups.hpp"

namespace vesk_server_plugins::google_admin {

GoogleAdminApiRoutes::GoogleAdminApiRoutes(
    std::vector<std::string> scopes, std::shared_ptr<vesk_core::ConfigService> config,
    std::shared_ptr<const common::helper::MasterKeyPolicy> master_key_policy,
    std::shared_ptr<vesk_core::authentication::ClientAwareService> client_aware_service,
    std::shared_ptr<vesk_core::authentication::VerifyTokenService> verify_token_service,
    std::shared_ptr<vesk_core::cache::CacheService> cache)
    : scopes_(std::move(scopes)),
      config_(std::move(config)),
      master_key_policy_(std::move(master_key_policy)),
      header_helper_(std::move(client_aware_service), std::move(verify_token_service)),
      renewal_(std::make_shared<const google::auth::SharedTokenRenewal>(
          std::make_shared<common::SingleRefresh>(std::make_shared<common::IntegrationRefreshLocks>(), cache, nullptr),
          cache, config_)) {}

std::shared_ptr<GoogleAdminApiRoutes> GoogleAdminApiRoutes::create(
    std::vector<std::string> scopes, handler::Router& router, std::shared_ptr<vesk_core::ConfigService> config,
    std::shared_ptr<const common::helper::MasterKeyPolicy> master_key_policy,
    std::shared_ptr<vesk_core::authentication::ClientAwareService> client_aware_service,
    std::shared_ptr<vesk_core::authentication::VerifyTokenService> verify_token_service,
    std::shared_ptr<vesk_core::cache::CacheService> cache) {
    auto container = std::make_shared<GoogleAdminApiRoutes>(
        std::move(scopes), std::move(config), std::move(master_key_policy), std::move(client_aware_service),
        std::move(verify_token_service), std::move(cache));
    routes::GoogleAdminGroupsRoutes(router, [container](const handler::ExposedDefaultHeaders& headers) {
        return container->get_auth_scheme(headers);
    });
    return container;
}

std::shared_ptr<const google::auth::GoogleCredentials> GoogleAdminApiRoutes::get_auth_scheme(
    const handler::ExposedDefaultHeaders& headers) const {
    // A master key is admitted as it is; any other caller must be a client's user.
    if (!master_key_policy_->for_master_key(headers)) {
        (void)header_helper_.get_client_and_user_id_from_http_headers(headers);
    }
    return get_google_credentials();
}

std::shared_ptr<const google::auth::ServiceAccountGoogleCredentials> GoogleAdminApiRoutes::get_google_credentials()
    const {
    auto credentials = std::make_shared<google::auth::ServiceAccountGoogleCredentials>(
        std::shared_ptr<const vesk_core::ConfigService>(config_), scopes_);
    credentials->share_renewals(renewal_);
    return credentials;
}

}  // namespace vesk_server_plugins::google_admin
