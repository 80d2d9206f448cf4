#include "vesk_server_plugins/sql/router.hpp"

#include "vesk_core/store/third_party_integration_service.hpp"
#include "vesk_server_plugins/common/helper/callers_integration.hpp"

namespace vesk_server_plugins::sql {
namespace {

// The host's client keys are random URL-safe text with no fixed beginning; were a
// prefix introduced, the refusal names it.
constexpr std::string_view kClientKeyPrefix = "";

}  // namespace

SqlApiRouter::SqlApiRouter(std::shared_ptr<handler::Router> router,
                           std::shared_ptr<const common::helper::MasterKeyPolicy> master_key_policy,
                           std::shared_ptr<vesk_core::authentication::ClientAwareService> client_aware_service,
                           std::shared_ptr<vesk_core::store::ThirdPartyIntegrationService> third_party_integration_service,
                           std::shared_ptr<vesk_core::authentication::VerifyTokenService> token_service,
                           std::shared_ptr<database::ConnectionPools> pools)
    : router_(std::move(router)),
      master_key_policy_(std::move(master_key_policy)),
      third_party_integration_service_(std::move(third_party_integration_service)),
      header_helper_(std::move(client_aware_service), std::move(token_service)),
      query_routes_(std::make_unique<routes::SqlQueryRoutes>(
          router_, [this](const handler::ExposedDefaultHeaders& headers) { return get_active_integration(headers); },
          std::move(pools))) {}

std::string SqlApiRouter::master_key_message() {
    std::string message = "Master key not allowed for this module. Please use a valid client key.";
    if (!kClientKeyPrefix.empty()) message += "It usually starts with `" + std::string(kClientKeyPrefix) + "`.";
    return message;
}

std::string SqlApiRouter::get_active_integration(const handler::ExposedDefaultHeaders& headers) const {
    master_key_policy_->for_master_key(headers);  // refused: a database belongs to a user
    return common::helper::callers_integration(header_helper_, *third_party_integration_service_,
                                               std::string(INTEGRATION_NAME), headers)
        .auth_string;
}

}  // namespace vesk_server_plugins::sql
