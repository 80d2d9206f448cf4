#pragma once
// What an integration plug-in's base is built with: what master-key callers get there,
// and the form of its OAuth2 states. The base builds from them the helpers every such
// plug-in uses: the OAuth2 state store with the store lookups (IntegrationHelper), the
// caller's identity (HeaderHelper) and the master-key policy.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "vesk_server_plugins/common/helper/integration.hpp"
#include "vesk_server_plugins/common/helper/master_key_policy.hpp"

namespace vesk_core::plugin {
class Plugin;
}

namespace vesk_server_plugins::common::helper {

struct IntegrationOptions {
    MasterKeyRule master_key = MasterKeyRule::not_a_client();
    std::size_t state_token_length = IntegrationHelper::DEFAULT_TOKEN_LENGTH;
    std::int64_t state_ttl = IntegrationHelper::DEFAULT_STATE_TTL;
};

// The state store of `plugin`'s connector, on the host's services.
std::shared_ptr<IntegrationHelper> make_integration_helper(const vesk_core::plugin::Plugin& plugin,
                                                           const IntegrationOptions& options);

}  // namespace vesk_server_plugins::common::helper
