#pragma once
// What every MCP endpoint accepts. The body and JSON limits are the HTTP routes' own
// (VESK_MAX_BODY_BYTES, VESK_MAX_JSON_DEPTH, VESK_MAX_JSON_BYTES), so a tool's arguments
// are held to the same rules as the route's body; the batch limits are the MCP
// endpoints' alone.
#include <chrono>
#include <cstddef>

#include "vesk_core/http/server_settings.hpp"
#include "vesk_server_plugins/handler/mcp/transport/origin_policy.hpp"

namespace vesk_server_plugins::handler::mcp::transport {

// Each of a tool's arguments is what a route's body is (most tools have one, `request`,
// the route's body itself), and sits three levels inside the message ({"params":
// {"arguments": {"request": ...}}}), one more inside a batch; those levels do not count
// against max_json_depth, so a body of the greatest depth passes both roads alike.
inline constexpr std::size_t kMessageFramingDepth = 3;

struct TransportOptions {
    OriginPolicy origins;
    std::size_t max_body_bytes = vesk_core::http::kDefaultMaxBodyBytes;
    std::size_t max_json_depth = vesk_core::http::kDefaultMaxJsonDepth;
    // For a caller whose headers carry a valid API key; one without gets
    // vesk_core::http::kKeylessMaxJsonBytes at most.
    std::size_t max_json_bytes = vesk_core::http::kDefaultMaxJsonBytes;
    // How long a large body waits for its turn to be parsed (VESK_HTTP_READ_TIMEOUT_SECONDS).
    std::chrono::milliseconds json_wait_for_turn = vesk_core::http::JsonLimits{}.wait_for_turn;
    // VESK_MCP_MAX_BATCH: messages one batch may hold; a larger batch is refused whole.
    std::size_t max_batch_messages = 100;
    // VESK_MCP_MAX_BATCH_ANSWER_BYTES: once a batch's answers hold this many bytes, its
    // remaining requests are not run and are answered with an error instead.
    std::size_t max_batch_answer_bytes = 16u * 1024u * 1024u;

    // The origins and batch limits from the settings, the body limits from the HTTP
    // server's, so the two roads cannot disagree. Throws std::runtime_error naming a key
    // whose value is out of range.
    static TransportOptions from_config(const vesk_core::ConfigService& config,
                                        const vesk_core::http::ServerSettings& server);
};

}  // namespace vesk_server_plugins::handler::mcp::transport
