#include "vesk_server_plugins/code_interpreter/router.hpp"

#include "vesk_core/store/third_party_integration_service.hpp"
#include "vesk_server_plugins/auth/bearer.hpp"
#include "vesk_server_plugins/common/helper/callers_integration.hpp"

namespace vesk_server_plugins::code_interpreter {

CodeInterpreterApiRoutes::CodeInterpreterApiRoutes(
    std::shared_ptr<handler::Router> router, std::shared_ptr<const vesk_core::ConfigService> config,
    std::shared_ptr<const common::helper::MasterKeyPolicy> master_key_policy,
    std::shared_ptr<vesk_core::authentication::ClientAwareService> client_aware_service,
    std::shared_ptr<vesk_core::authentication::VerifyTokenService> token_service,
    std::shared_ptr<vesk_core::store::ThirdPartyIntegrationService> third_party_integration_service)
    : router_(std::move(router)),
      master_key_policy_(std::move(master_key_policy)),
      third_party_integration_service_(std::move(third_party_integration_service)),
      header_helper_(std::move(client_aware_service), std::move(token_service)),
      execute_code_routes_(std::make_unique<routes::ExecuteCodeRoutes>(
          *router_, [this](const handler::ExposedDefaultHeaders& headers) { return get_auth_scheme(headers); },
          std::move(config))) {}

std::shared_ptr<const auth::AuthenticationScheme> CodeInterpreterApiRoutes::get_auth_scheme(
    const handler::ExposedDefaultHeaders& headers) const {
    if (auto master = master_key_policy_->for_master_key(headers)) return std::move(*master);
    const auto record = common::helper::callers_integration(header_helper_, *third_party_integration_service_,
                                                            std::string(INTEGRATION_NAME), headers);
    return std::make_shared<auth::BearerTokenAuthentication>(record.auth_string);
}

}  // namespace vesk_server_plugins::code_interpreter
