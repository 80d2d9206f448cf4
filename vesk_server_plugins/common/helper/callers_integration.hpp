#pragma once
// The integration a request acts through: the caller's record of one connector, the one
// "X-Vesk-Integration" names or else the selected one. Every OAuth2 plug-in's credential
// choice ends here once a master key has been ruled out.
#include <string>

#include "vesk_core/host_fwd.hpp"
#include "vesk_core/store/third_party_integration_auth.hpp"

namespace vesk_server_plugins::handler {
struct ExposedDefaultHeaders;
}

namespace vesk_server_plugins::common::helper {

class HeaderHelper;

// The record, or IntegrationDoesNotExistException (404) naming the connector and the
// account asked for ("DEFAULT" when the request names none).
vesk_core::store::ThirdPartyIntegrationAuth callers_integration(
    const HeaderHelper& header_helper, const vesk_core::store::ThirdPartyIntegrationService& integrations,
    const std::string& connector, const handler::ExposedDefaultHeaders& headers);

}  // namespace vesk_server_plugins::common::helper
