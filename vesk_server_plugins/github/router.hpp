#pragma once
// The routes container of the GitHub plug-in: it chooses the credential of each request
// and registers the plug-in's route groups.
//
// Credential choice: a master key ("X-Api-Key" listed in VESK_WHITELISTED_KEYS) gets what
// the plug-in's master-key policy gives it (common/helper/master_key_policy.hpp): the
// default credential, the server's own GitHub token; without one (no GITHUB_API_KEY) the
// request fails with 503 naming the plug-in, instead of going to GitHub with an empty
// token. Every other caller gets a bearer credential over the
// stored token of the user's GitHub account named by "x-vesk-integration", or of the
// selected one; none gives IntegrationDoesNotExistException (404, "DEFAULT" when no
// account was named).
#include <functional>
#include <memory>
#include <string>

#include "vesk_core/authentication/client_aware_service.hpp"
#include "vesk_core/authentication/verify_token_service.hpp"
#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_core/store/third_party_integration_service.hpp"
#include "vesk_server_plugins/auth/scheme.hpp"
#include "vesk_server_plugins/common/helper/header.hpp"
#include "vesk_server_plugins/common/helper/master_key_policy.hpp"
#include "vesk_server_plugins/github/routes/auth_scheme_getter.hpp"
#include "vesk_server_plugins/handler/router.hpp"

namespace vesk_server_plugins::github {

using routes::AuthScheme;
using routes::GetAuthScheme;

class GithubApiRoutes : public std::enable_shared_from_this<GithubApiRoutes> {
public:
    static constexpr const char* INTEGRATION_NAME = "github";

    // Registers every route group on `router` before it returns.
    static std::shared_ptr<GithubApiRoutes> create(
        handler::Router& router, std::shared_ptr<const common::helper::MasterKeyPolicy> master_key_policy,
        std::shared_ptr<vesk_core::authentication::ClientAwareService> client_aware_service,
        std::shared_ptr<vesk_core::authentication::VerifyTokenService> token_service,
        std::shared_ptr<vesk_core::store::ThirdPartyIntegrationService> third_party_integration_service,
        std::shared_ptr<vesk_core::cache::CacheService> cache, std::shared_ptr<vesk_core::ConfigService> config);

    GithubApiRoutes(handler::Router& router, std::shared_ptr<const common::helper::MasterKeyPolicy> master_key_policy,
                    std::shared_ptr<vesk_core::authentication::ClientAwareService> client_aware_service,
                    std::shared_ptr<vesk_core::authentication::VerifyTokenService> token_service,
                    std::shared_ptr<vesk_core::store::ThirdPartyIntegrationService> third_party_integration_service,
                    std::shared_ptr<vesk_core::cache::CacheService> cache,
                    std::shared_ptr<vesk_core::ConfigService> config);
    GithubApiRoutes(const GithubApiRoutes&) = delete;
    GithubApiRoutes& operator=(const GithubApiRoutes&) = delete;

    AuthScheme get_auth_scheme(const handler::ExposedDefaultHeaders& headers) const;
    // get_auth_scheme as route groups take it; it keeps this container alive.
    GetAuthScheme auth_scheme_getter() const;

private:
    // The groups in their table order: issues, repositories, pull requests, metrics,
    // projects, admin.
    void init_routes();

    handler::Router& router_;
    std::shared_ptr<const common::helper::MasterKeyPolicy> master_key_policy_;
    std::shared_ptr<vesk_core::store::ThirdPartyIntegrationService> third_party_integration_service_;
    std::shared_ptr<vesk_core::cache::CacheService> cache_;
    std::shared_ptr<vesk_core::ConfigService> config_;
    common::helper::HeaderHelper header_helper_;
};

}  // namespace vesk_server_plugins::github
