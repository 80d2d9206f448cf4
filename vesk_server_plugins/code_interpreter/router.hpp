#pragma once
// The code interpreter's routes container: registers /execute_code and chooses, for
// every request, the sandbox API key it runs with. A master key (VESK_WHITELISTED_KEYS,
// read at every request) runs with what the plug-in's master-key policy gives it
// (common/helper/master_key_policy.hpp), the default credential, without
// "Authorization" and without an integration; any other caller with the key of the
// account "x-vesk-integration" names, or of the selected one (404 when there is none).
#include <functional>
#include <memory>
#include <string_view>

#include "vesk_core/host_fwd.hpp"
#include "vesk_server_plugins/code_interpreter/routes/execute_code.hpp"
#include "vesk_server_plugins/common/helper/header.hpp"
#include "vesk_server_plugins/common/helper/master_key_policy.hpp"
#include "vesk_server_plugins/handler/header.hpp"
#include "vesk_server_plugins/handler/router.hpp"

namespace vesk_server_plugins::code_interpreter {

class CodeInterpreterApiRoutes {
public:
    static constexpr std::string_view INTEGRATION_NAME = "code_interpreter";
    CodeInterpreterApiRoutes(std::shared_ptr<handler::Router> router,
                             std::shared_ptr<const vesk_core::ConfigService> config,
                             std::shared_ptr<const common::helper::MasterKeyPolicy> master_key_policy,
                             std::shared_ptr<vesk_core::authentication::ClientAwareService> client_aware_service,
                             std::shared_ptr<vesk_core::authentication::VerifyTokenService> token_service,
                             std::shared_ptr<vesk_core::store::ThirdPartyIntegrationService> third_party_integration_service);

    std::shared_ptr<const auth::AuthenticationScheme> get_auth_scheme(const handler::ExposedDefaultHeaders& headers) const;

private:
    std::shared_ptr<handler::Router> router_;
    std::shared_ptr<const common::helper::MasterKeyPolicy> master_key_policy_;
    std::shared_ptr<vesk_core::store::ThirdPartyIntegrationService> third_party_integration_service_;
    common::helper::HeaderHelper header_helper_;
    std::unique_ptr<routes::ExecuteCodeRoutes> execute_code_routes_;
};

}  // namespace vesk_server_plugins::code_interpreter
