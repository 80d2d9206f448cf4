#pragma once
// The server side of MCP's streamable HTTP transport, stateless: every POST stands on
// its own, no session id is issued or asked for. It maps one HTTP exchange (method,
// headers, body) onto the protocol dispatcher and back to status, headers and body, so
// that it can be driven without any HTTP server.
//
// POST carries one JSON-RPC message (or, for clients of the first streamable revision,
// a batch of at most max_batch_messages). Requests are answered 200 with JSON, or with an
// event stream when the client accepts only that; notifications and responses alone get
// 202 with no body. Numeric ids come back spelled as they were sent.
// GET (a server-to-client stream) and DELETE (ending a session) are refused with 405,
// since a stateless server has neither.
#include <cstddef>
#include <string>
#include <string_view>

#include "vesk_core/http/json_limits.hpp"
#include "vesk_server_plugins/handler/mcp/protocol/dispatcher.hpp"
#include "vesk_server_plugins/handler/mcp/protocol/headers.hpp"
#include "vesk_server_plugins/handler/mcp/transport/media_types.hpp"
#include "vesk_server_plugins/handler/mcp/transport/transport_options.hpp"

namespace vesk_server_plugins::handler::mcp::transport {

using protocol::HeaderList;

struct HttpExchange {
    std::string_view method;  // "POST", "GET", ...
    const HeaderList& headers;
    std::string_view body;
    // Where tools leave work for after the response; null when nothing runs it.
    vesk_core::http::BackgroundTasks* after_response = nullptr;
    // Whether the headers carry a valid API key, judged before the body is parsed: a
    // caller without one gets the small JSON budget (JsonLimits::without_key).
    bool caller_has_key = true;
};

struct HttpReply {
    int status = 200;
    HeaderList headers;
    std::string body;
};

inline constexpr const char* kProtocolVersionHeader = "MCP-Protocol-Version";

class StreamableHttpTransport {
public:
    StreamableHttpTransport(const protocol::Dispatcher& dispatcher, TransportOptions options)
        : dispatcher_(dispatcher), options_(std::move(options)) {}

    HttpReply handle(const HttpExchange& exchange) const;

    const TransportOptions& options() const noexcept { return options_; }

private:
    HttpReply handle_post(const HttpExchange& exchange) const;
    HttpReply handle_batch(const HttpExchange& exchange, const protocol::Json& batch, std::string_view version,
                           ReplyFormat format) const;

    const protocol::Dispatcher& dispatcher_;
    TransportOptions options_;
};

// An HTTP-level refusal: the status and a JSON-RPC error body without id.
HttpReply transport_error(int status, int code, const std::string& message);
// The refusal of a body whose JSON would take more than `limits.max_bytes` once parsed (413).
HttpReply json_too_large_error(const vesk_core::http::JsonLimits& limits);

}  // namespace vesk_server_plugins::handler::mcp::transport
