#include "vesk_server_plugins/common/helper/callers_integration.hpp"

#include "vesk_core/store/third_party_integration_service.hpp"
#include "vesk_server_plugins/common/exception.hpp"
#include "vesk_server_plugins/common/helper/header.hpp"
#include "vesk_server_plugins/handler/header.hpp"

namespace vesk_server_plugins::common::helper {

vesk_core::store::ThirdPartyIntegrationAuth callers_integration(
    const HeaderHelper& header_helper, const vesk_core::store::ThirdPartyIntegrationService& integrations,
    const std::string& connector, const handler::ExposedDefaultHeaders& headers) {
    const auto [client, user_id] = header_helper.get_client_and_user_id_from_http_headers(headers);
    auto integration =
        integrations.get_specific_or_default_integration(client.id, user_id, connector, headers.x_vesk_integration);
    if (!integration) {
        throw IntegrationDoesNotExistException(connector, headers.x_vesk_integration.value_or("DEFAULT"));
    }
    return std::move(*integration);
}

}  // namespace vesk_server_plugins::common::helper
