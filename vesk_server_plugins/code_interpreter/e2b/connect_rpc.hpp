#pragma once
// Connect protocol calls in JSON (https://connectrpc.com/docs/protocol): a unary call is
// a POST of the JSON message with "Connect-Protocol-Version: 1"; a server stream sends
// and receives enveloped messages (one flag byte, a 4-byte big-endian length, the JSON),
// the last envelope (flag 0x02) holding the end of the stream and any error.
#include <chrono>
#include <string>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/http_client/http_client.hpp"

namespace vesk_server_plugins::code_interpreter::e2b::connect {

using vesk_core::Json;

struct Endpoint {
    std::string base_url;
    vesk_core::http_client::HeaderList headers;
};

// The answer message; SandboxServiceError "<procedure> failed: <code>: <message>" for
// an error answer. `already_exists` as the error code is returned as null when
// `tolerate_exists`.
Json unary(const Endpoint& endpoint, const std::string& procedure, const Json& message,
           std::chrono::milliseconds timeout, bool tolerate_exists = false);

// Every message of the stream, in order; an error in the end envelope, or a broken
// envelope, is SandboxServiceError.
std::vector<Json> server_stream(const Endpoint& endpoint, const std::string& procedure, const Json& message,
                                std::chrono::milliseconds timeout);

// One envelope, and the envelopes of a body; broken framing gives false.
std::string envelope(const std::string& payload, unsigned char flags = 0);
struct Envelope {
    unsigned char flags = 0;
    std::string payload;
};
bool split_envelopes(const std::string& body, std::vector<Envelope>& out);

}  // namespace vesk_server_plugins::code_interpreter::e2b::connect
