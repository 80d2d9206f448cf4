#pragma once
// JSON-RPC 2.0 framing of MCP messages: reading one message off the wire into a typed
// form, and writing results and errors back.
#include <stdexcept>
#include <string>

#include "vesk_core/helpers/json_types.hpp"

namespace vesk_server_plugins::handler::mcp::protocol {

using vesk_core::Json;

// The standard JSON-RPC error codes (and the one server-defined code we use).
namespace error_code {
inline constexpr int kParseError = -32700;
inline constexpr int kInvalidRequest = -32600;
inline constexpr int kMethodNotFound = -32601;
inline constexpr int kInvalidParams = -32602;
inline constexpr int kInternalError = -32603;
// Transport-level refusals (a forbidden origin, a method the endpoint does not serve).
inline constexpr int kServerError = -32000;
}  // namespace error_code

// An error that becomes a JSON-RPC error object. `id` is the request's id when it could
// be read, JSON null otherwise.
class JsonRpcError : public std::runtime_error {
public:
    JsonRpcError(int code, std::string message, Json id = nullptr, Json data = Json())
        : std::runtime_error(message), code_(code), id_(std::move(id)), data_(std::move(data)) {}
    int code() const noexcept { return code_; }
    const Json& id() const noexcept { return id_; }
    const Json& data() const noexcept { return data_; }

private:
    int code_;
    Json id_;
    Json data_;
};

enum class MessageKind { kRequest, kNotification, kResponse };

// One received message. For a response (a client answering a server request), `method`
// and `params` are empty; this server sends no requests, so responses are only accepted.
struct Message {
    MessageKind kind = MessageKind::kRequest;
    Json id;          // string or number; null for notifications
    std::string method;
    Json params;      // object, array or null (absent)
};

// Reads one JSON value as a message. Throws JsonRpcError(kInvalidRequest) naming what is
// wrong, carrying the id when the id itself was readable.
Message parse_message(const Json& value);

Json make_result(const Json& id, Json result);
Json make_error(const Json& id, int code, const std::string& message, const Json& data = Json());
Json make_error(const JsonRpcError& error);

}  // namespace vesk_server_plugins::handler::mcp::protocol
