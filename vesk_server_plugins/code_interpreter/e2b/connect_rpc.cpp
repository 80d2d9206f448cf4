#include "vesk_server_plugins/code_interpreter/e2b/connect_rpc.hpp"

#include "vesk_core/helpers/json_text_read.hpp"
#include "vesk_core/redaction/outside_text.hpp"
#include "vesk_server_plugins/code_interpreter/e2b/sandbox.hpp"

namespace vesk_server_plugins::code_interpreter::e2b::connect {
namespace {

namespace hc = vesk_core::http_client;

hc::HttpRequest request_for(const Endpoint& endpoint, const std::string& procedure, std::chrono::milliseconds timeout) {
    hc::HttpRequest request;
    request.method = "POST";
    request.url = endpoint.base_url + "/" + procedure;
    request.headers = endpoint.headers;
    request.header("Connect-Protocol-Version", "1");
    request.header("Connect-Timeout-Ms", std::to_string(timeout.count()));
    // The service's own deadline comes first; ours only guards against a silent peer.
    request.timeout = timeout + std::chrono::seconds(5);
    return request;
}

// "<procedure> failed: <code>: <message>" from a Connect error object, its message cut.
[[noreturn]] void fail(const std::string& procedure, const Json& error, const std::string& fallback) {
    std::string code = fallback;
    std::string message;
    if (error.is_object()) {
        if (error.contains("code") && error["code"].is_string()) code = error["code"].get<std::string>();
        if (error.contains("message") && error["message"].is_string()) {
            message = vesk_core::redaction::relayed_outside_text(error["message"].get_ref<const std::string&>());
        }
    }
    throw SandboxServiceError(procedure + " failed: " + code + (message.empty() ? "" : ": " + message));
}

// An error answer's object, or null when its body cannot be read.
Json parse_or_null(const std::string& text) {
    try {
        return vesk_core::helpers::read_json_text(text);
    } catch (const vesk_core::helpers::UnreadableJson&) {
        return nullptr;
    }
}

// The Connect error of an answer that is not a success. A 1xx or 3xx (redirects are not
// followed) carries none, whatever its body says: the status names it.
Json error_of(const hc::HttpResponse& response) {
    return response.status >= 400 ? parse_or_null(response.body) : Json();
}

// A success answer or a stream message: one that cannot be read fails the call.
Json read_answer_message(const std::string& procedure, const std::string& text) {
    try {
        return vesk_core::helpers::read_json_text(text);
    } catch (const vesk_core::helpers::UnreadableJson& error) {
        throw SandboxServiceError(procedure + " failed: the answer could not be read: " + error.message());
    }
}

}  // namespace

std::string envelope(const std::string& payload, unsigned char flags) {
    std::string out;
    out.reserve(payload.size() + 5);
    out.push_back(static_cast<char>(flags));
    const auto size = static_cast<std::uint32_t>(payload.size());
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((size >> shift) & 0xFF));
    out += payload;
    return out;
}

bool split_envelopes(const std::string& body, std::vector<Envelope>& out) {
    std::size_t at = 0;
    while (at < body.size()) {
        if (body.size() - at < 5) return false;
        std::uint32_t size = 0;
        for (int i = 1; i <= 4; ++i) size = (size << 8) | static_cast<unsigned char>(body[at + i]);
        if (body.size() - at - 5 < size) return false;
        out.push_back(Envelope{static_cast<unsigned char>(body[at]), body.substr(at + 5, size)});
        at += 5 + size;
    }
    return true;
}

Json unary(const Endpoint& endpoint, const std::string& procedure, const Json& message,
           std::chrono::milliseconds timeout, bool tolerate_exists) {
    auto request = request_for(endpoint, procedure, timeout);
    request.json(message);
    const auto response = hc::send(request);
    if (response.status != 200) {
        const Json error = error_of(response);
        if (tolerate_exists && error.is_object() && error.value("code", Json()) == "already_exists") return nullptr;
        fail(procedure, error, "http " + std::to_string(response.status));
    }
    Json answer = read_answer_message(procedure, response.body);
    if (!answer.is_object()) throw SandboxServiceError(procedure + " failed: the answer is not a JSON object");
    return answer;
}

std::vector<Json> server_stream(const Endpoint& endpoint, const std::string& procedure, const Json& message,
                                std::chrono::milliseconds timeout) {
    auto request = request_for(endpoint, procedure, timeout);
    request.body = envelope(message.dump());
    request.header("Content-Type", "application/connect+json");
    const auto response = hc::send(request);
    if (response.status != 200) fail(procedure, error_of(response), "http " + std::to_string(response.status));
    std::vector<Envelope> envelopes;
    if (!split_envelopes(response.body, envelopes)) throw SandboxServiceError(procedure + " failed: broken stream");
    std::vector<Json> messages;
    bool ended = false;
    for (const auto& piece : envelopes) {
        const Json value = read_answer_message(procedure, piece.payload);
        if ((piece.flags & 0x02) != 0) {
            if (value.is_object() && value.contains("error")) fail(procedure, value["error"], "unknown");
            ended = true;
            break;
        }
        messages.push_back(value);
    }
    if (!ended) throw SandboxServiceError(procedure + " failed: the stream ended without its end message");
    return messages;
}

}  // namespace vesk_server_plugins::code_interpreter::e2b::connect
