#pragma once
// The SQL plug-in's routes container: finds the database of the caller's active SQL
// integration and serves POST /query on it.
#include <memory>
#include <string>
#include <string_view>

#include "vesk_core/host_fwd.hpp"
#include "vesk_server_plugins/common/helper/header.hpp"
#include "vesk_server_plugins/common/helper/master_key_policy.hpp"
#include "vesk_server_plugins/handler/header.hpp"
#include "vesk_server_plugins/handler/router.hpp"
#include "vesk_server_plugins/sql/database/connection_pool.hpp"
#include "vesk_server_plugins/sql/routes/query.hpp"

namespace vesk_server_plugins::sql {

class SqlApiRouter {
public:
    static constexpr std::string_view INTEGRATION_NAME = "sql";

    SqlApiRouter(std::shared_ptr<handler::Router> router,
                 std::shared_ptr<const common::helper::MasterKeyPolicy> master_key_policy,
                 std::shared_ptr<vesk_core::authentication::ClientAwareService> client_aware_service,
                 std::shared_ptr<vesk_core::store::ThirdPartyIntegrationService> third_party_integration_service,
                 std::shared_ptr<vesk_core::authentication::VerifyTokenService> token_service,
                 std::shared_ptr<database::ConnectionPools> pools);

    // The stored database URL of the caller's selected SQL integration, or of the one
    // "x-vesk-integration" names. A master key is refused, as the plug-in's master-key
    // policy says, before anything is looked up (401 master_key_message()); no such
    // integration is IntegrationDoesNotExistException.
    std::string get_active_integration(const handler::ExposedDefaultHeaders& headers) const;

    // The text of the refusal a master-key caller gets.
    static std::string master_key_message();

private:
    std::shared_ptr<handler::Router> router_;
    std::shared_ptr<const common::helper::MasterKeyPolicy> master_key_policy_;
    std::shared_ptr<vesk_core::store::ThirdPartyIntegrationService> third_party_integration_service_;
    common::helper::HeaderHelper header_helper_;
    std::unique_ptr<routes::SqlQueryRoutes> query_routes_;
};

}  // namespace vesk_server_plugins::sql
