#include "vesk_server_plugins/handler/mcp/transport/transport_options.hpp"

#include "vesk_core/config/config_service.hpp"

namespace vesk_server_plugins::handler::mcp::transport {

TransportOptions TransportOptions::from_config(const vesk_core::ConfigService& config,
                                               const vesk_core::http::ServerSettings& server) {
    const TransportOptions defaults;
    TransportOptions options;
    options.origins = OriginPolicy::from_config(config);
    options.max_body_bytes = server.max_body_bytes;
    const vesk_core::http::JsonLimits json = server.json_limits();
    options.max_json_depth = json.max_depth;
    options.max_json_bytes = json.max_bytes;
    options.json_wait_for_turn = json.wait_for_turn;
    options.max_batch_messages = static_cast<std::size_t>(config.get_int_in_range(
        "VESK_MCP_MAX_BATCH", static_cast<long long>(defaults.max_batch_messages), 1, 100000));
    options.max_batch_answer_bytes =
        config.get_bytes_in_range("VESK_MCP_MAX_BATCH_ANSWER_BYTES", defaults.max_batch_answer_bytes, 1, 1LL << 40);
    return options;
}

}  // namespace vesk_server_plugins::handler::mcp::transport
