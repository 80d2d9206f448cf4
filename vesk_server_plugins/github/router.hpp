#pragma once
// The routes container of the GitHub plug-in: it chooses the credential of each request
// and registers the plug-in's route groups.
//
// Credential choice: a master key ("X-Api-Key" listed in VESK_WHITELISTED_KEYS) gets the
// plug-in's default credential, the server's own GitHub token; without one (no
// GITHUB_API_KEY) the request fails with 503 naming the plug-in, instead of going to
// GitHub with an empty token. Every other caller gets a bearer credential over the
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
#include "vesk_server_plugins/handler/router.hpp"

namespace vesk_server_plugins::github {

using AuthScheme = std::shared_ptr<const vesk_server_plugins::auth::AuthenticationScheme>;
// The plug-in's current default credential (null while none is set).
using DefaultAuthSchemeGetter = std::function<AuthScheme()>;
// The credential of one request, as route groups take it.
using GetAuthScheme = std::function<AuthScheme(const handler::ExposedDefaultHeaders& headers)>;

class GithubApiRoutes : public std::enable_shared_from_this<GithubApiRoutes> {
public:
    static constexpr const char* INTEGRATION_NAME = "github";

    // Registers every route group on `router` before it returns.
    static std::shared_ptr<GithubApiRoutes> create(
        handler::Router& router, DefaultAuthSchemeGetter get_default_auth_scheme,
        std::shared_ptr<vesk_core::authentication::ClientAwareService> client_aware_service,
        std::shared_ptr<vesk_core::authentication::VerifyTokenService> token_service,
        std::shared_ptr<vesk_core::store::ThirdPartyIntegrationService> third_party_integration_service,
        std::shared_ptr<vesk_core::cache::CacheService> cache, std::shared_ptr<vesk_core::ConfigService> config);

    GithubApiRoutes(handler::Router& router, DefaultAuthSchemeGetter get_default_auth_scheme,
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
    DefaultAuthSchemeGetter get_default_auth_scheme_;
    std::shared_ptr<vesk_core::store::ThirdPartyIntegrationService> third_party_integration_service_;
    std::shared_ptr<vesk_core::cache::CacheService> cache_;
    std::shared_ptr<vesk_core::ConfigService> config_;
    common::helper::HeaderHelper header_helper_;
};

}  // namespace vesk_server_plugins::github
