#include "vesk_server_plugins/ketari/router.hpp"

#include "vesk_core/store/third_party_integration_service.hpp"
#include "vesk_server_plugins/auth/scheme.hpp"
#include "vesk_server_plugins/common/exception.hpp"
#include "vesk_server_plugins/common/helper/callers_integration.hpp"
#include "vesk_server_plugins/common/helper/master_key_policy.hpp"

namespace vesk_server_plugins::ketari {

std::shared_ptr<KetariApiRoutes> KetariApiRoutes::create(
    handler::Router& router, std::shared_ptr<const common::helper::MasterKeyPolicy> master_key_policy,
    std::shared_ptr<vesk_core::authentication::ClientAwareService> client_aware_service,
    std::shared_ptr<vesk_core::authentication::VerifyTokenService> verify_token_service,
    std::shared_ptr<vesk_core::store::ThirdPartyIntegrationService> third_party_integration_service,
    std::shared_ptr<const vesk_core::ConfigService> config, std::shared_ptr<const common::SingleRefresh> single_refresh) {
    auto routes = std::make_shared<KetariApiRoutes>(router, std::move(master_key_policy),
                                                    std::move(client_aware_service), std::move(verify_token_service),
                                                    std::move(third_party_integration_service), std::move(config),
                                                    std::move(single_refresh));
    routes->init_routes();
    return routes;
}

KetariApiRoutes::KetariApiRoutes(
    handler::Router& router, std::shared_ptr<const common::helper::MasterKeyPolicy> master_key_policy,
    std::shared_ptr<vesk_core::authentication::ClientAwareService> client_aware_service,
    std::shared_ptr<vesk_core::authentication::VerifyTokenService> verify_token_service,
    std::shared_ptr<vesk_core::store::ThirdPartyIntegrationService> third_party_integration_service,
    std::shared_ptr<const vesk_core::ConfigService> config, std::shared_ptr<const common::SingleRefresh> single_refresh)
    : router_(router),
      config_(std::move(config)),
      header_helper_(std::move(client_aware_service), std::move(verify_token_service)),
      master_key_policy_(std::move(master_key_policy)),
      third_party_integration_service_(std::move(third_party_integration_service)),
      single_refresh_(std::move(single_refresh)) {}

void KetariApiRoutes::init_routes() {
    routes::KetariUserRoutes(
        router_,
        [self = shared_from_this()](const handler::ExposedDefaultHeaders& headers) {
            return self->get_auth_scheme(headers);
        },
        config_, third_party_integration_service_, single_refresh_);
}

auth::KetariAuth KetariApiRoutes::get_auth_scheme(const handler::ExposedDefaultHeaders& headers) const {
    if (auto master = master_key_policy_->for_master_key(headers)) return std::move(*master);
    const auto integration =
        common::helper::callers_integration(header_helper_, *third_party_integration_service_, INTEGRATION_NAME, headers);
    return auth::credentials_from_record(integration);
}

}  // namespace vesk_server_plugins::ketari
