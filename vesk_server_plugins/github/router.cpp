#include "vesk_server_plugins/github/router.hpp"

#include "vesk_server_plugins/auth/bearer.hpp"
#include "vesk_server_plugins/common/exception.hpp"
#include "vesk_server_plugins/common/helper/callers_integration.hpp"
#include "vesk_server_plugins/github/routes/admin.hpp"
#include "vesk_server_plugins/github/routes/issues.hpp"
#include "vesk_server_plugins/github/routes/metrics.hpp"
#include "vesk_server_plugins/github/routes/projects.hpp"
#include "vesk_server_plugins/github/routes/pull_requests.hpp"
#include "vesk_server_plugins/github/routes/repositories.hpp"

namespace vesk_server_plugins::github {

std::shared_ptr<GithubApiRoutes> GithubApiRoutes::create(
    handler::Router& router, std::shared_ptr<const common::helper::MasterKeyPolicy> master_key_policy,
    std::shared_ptr<vesk_core::authentication::ClientAwareService> client_aware_service,
    std::shared_ptr<vesk_core::authentication::VerifyTokenService> token_service,
    std::shared_ptr<vesk_core::store::ThirdPartyIntegrationService> third_party_integration_service,
    std::shared_ptr<vesk_core::cache::CacheService> cache, std::shared_ptr<vesk_core::ConfigService> config) {
    auto routes = std::make_shared<GithubApiRoutes>(router, std::move(master_key_policy),
                                                    std::move(client_aware_service), std::move(token_service),
                                                    std::move(third_party_integration_service), std::move(cache),
                                                    std::move(config));
    routes->init_routes();
    return routes;
}

GithubApiRoutes::GithubApiRoutes(handler::Router& router,
                                 std::shared_ptr<const common::helper::MasterKeyPolicy> master_key_policy,
                                 std::shared_ptr<vesk_core::authentication::ClientAwareService> client_aware_service,
                                 std::shared_ptr<vesk_core::authentication::VerifyTokenService> token_service,
                                 std::shared_ptr<vesk_core::store::ThirdPartyIntegrationService> third_party_integration_service,
                                 std::shared_ptr<vesk_core::cache::CacheService> cache,
                                 std::shared_ptr<vesk_core::ConfigService> config)
    : router_(router),
      master_key_policy_(std::move(master_key_policy)),
      third_party_integration_service_(std::move(third_party_integration_service)),
      cache_(std::move(cache)),
      config_(std::move(config)),
      header_helper_(std::move(client_aware_service), std::move(token_service)) {}

void GithubApiRoutes::init_routes() {
    routes::GithubIssuesRoutes(router_, auth_scheme_getter(), cache_, config_);
    routes::GithubRepositoriesRoutes(router_, auth_scheme_getter(), cache_, config_);
    routes::GithubPullRequestsRoutes(router_, auth_scheme_getter(), cache_, config_);
    routes::GithubMetricsRoutes(router_, auth_scheme_getter(), cache_, config_);
    routes::GithubProjectsRoutes(router_, auth_scheme_getter(), cache_, config_);
    routes::GithubAdminRoutes(router_, third_party_integration_service_, config_);
}

GetAuthScheme GithubApiRoutes::auth_scheme_getter() const {
    return [self = shared_from_this()](const handler::ExposedDefaultHeaders& headers) {
        return self->get_auth_scheme(headers);
    };
}

AuthScheme GithubApiRoutes::get_auth_scheme(const handler::ExposedDefaultHeaders& headers) const {
    if (auto master = master_key_policy_->for_master_key(headers)) return std::move(*master);
    const auto integration =
        common::helper::callers_integration(header_helper_, *third_party_integration_service_, INTEGRATION_NAME, headers);
    return std::make_shared<const vesk_server_plugins::auth::BearerTokenAuthentication>(integration.auth_string);
}

}  // namespace vesk_server_plugins::github
