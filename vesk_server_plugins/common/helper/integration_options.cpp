#include "vesk_server_plugins/common/helper/integration_options.hpp"

#include "vesk_core/plugin/plugin.hpp"

namespace vesk_server_plugins::common::helper {

std::shared_ptr<IntegrationHelper> make_integration_helper(const vesk_core::plugin::Plugin& plugin,
                                                           const IntegrationOptions& options) {
    const auto& services = plugin.services();
    return std::make_shared<IntegrationHelper>(plugin.name(), services.cache, services.third_party_integration_service,
                                               services.verify_token_service, services.client_aware_service,
                                               options.state_token_length, options.state_ttl);
}

}  // namespace vesk_server_plugins::common::helper
