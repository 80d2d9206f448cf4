#include "vesk_server_plugins/handler/mcp/transport/streamable_http_transport.hpp"

#include <optional>
#include <vector>

#include "vesk_core/http/json_body.hpp"
#include "vesk_server_plugins/handler/mcp/protocol/json_rpc.hpp"
#include "vesk_server_plugins/handler/mcp/protocol/protocol_version.hpp"
#include "vesk_server_plugins/handler/mcp/transport/media_types.hpp"

namespace vesk_server_plugins::handler::mcp::transport {
namespace {

using protocol::Json;
using protocol::JsonRpcError;
namespace error_code = protocol::error_code;

std::string to_text(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

HttpReply reply_with(const Json& body, ReplyFormat format) {
    HttpReply reply;
    if (format == ReplyFormat::kJson) {
        reply.headers.emplace_back("Content-Type", "application/json");
        reply.body = to_text(body);
        return reply;
    }
    reply.headers.emplace_back("Content-Type", "text/event-stream");
    reply.headers.emplace_back("Cache-Control", "no-cache");
    // Each answer is one event; compact JSON has no line breaks, so one data line holds it.
    const auto add_event = [&reply](const Json& message) {
        reply.body += "event: message\ndata: ";
        reply.body += to_text(message);
        reply.body += "\n\n";
    };
    if (body.is_array()) {
        for (const auto& message : body) add_event(message);
    } else {
        add_event(body);
    }
    return reply;
}

HttpReply accepted() {
    HttpReply reply;
    reply.status = 202;
    return reply;
}

bool is_initialize(const Json& value) {
    if (!value.is_object()) return false;
    const auto method = value.find("method");
    return method != value.end() && method->is_string() && method->get_ref<const std::string&>() == "initialize";
}

}  // namespace

HttpReply transport_error(int status, int code, const std::string& message) {
    HttpReply reply;
    reply.status = status;
    reply.headers.emplace_back("Content-Type", "application/json");
    reply.body = to_text(protocol::make_error(nullptr, code, message));
    return reply;
}

HttpReply StreamableHttpTransport::handle(const HttpExchange& exchange) const {
    if (!options_.origins.allows(protocol::find_header(exchange.headers, "Origin"))) {
        return transport_error(403, error_code::kServerError, "Forbidden: origin not allowed");
    }
    if (exchange.method == "POST") return handle_post(exchange);
    HttpReply reply = transport_error(405, error_code::kServerError, "Method not allowed: this endpoint takes POST");
    reply.headers.emplace_back("Allow", "POST");
    return reply;
}

HttpReply StreamableHttpTransport::handle_post(const HttpExchange& exchange) const {
    if (exchange.body.size() > options_.max_body_bytes) {
        return transport_error(413, error_code::kServerError, "Payload too large");
    }
    const auto format = choose_reply_format(protocol::find_header(exchange.headers, "Accept"));
    if (!format) {
        return transport_error(406, error_code::kServerError,
                               "Not Acceptable: the client must accept application/json or text/event-stream");
    }
    if (!is_json_content_type(protocol::find_header(exchange.headers, "Content-Type"))) {
        return transport_error(415, error_code::kServerError, "Unsupported Media Type: the body must be application/json");
    }
    if (vesk_core::http::json_nesting_exceeds(exchange.body, options_.max_json_depth)) {
        return transport_error(400, error_code::kParseError, "Parse error: JSON nested too deeply");
    }
    const Json body = Json::parse(exchange.body, nullptr, /*allow_exceptions=*/false);
    if (body.is_discarded()) return transport_error(400, error_code::kParseError, "Parse error: invalid JSON");

    // The version header speaks for every request after initialize; initialize itself
    // negotiates in its body.
    const auto header_version = protocol::find_header(exchange.headers, kProtocolVersionHeader);
    const std::string_view version = header_version ? *header_version : protocol::kDefaultNegotiatedProtocolVersion;
    if (header_version && !is_initialize(body) && !protocol::is_supported_protocol_version(*header_version)) {
        return transport_error(400, error_code::kInvalidRequest,
                               "Bad Request: unsupported protocol version: " + std::string(*header_version));
    }

    const protocol::CallContext context{&exchange.headers, exchange.after_response};

    if (!body.is_array()) {
        protocol::Message message;
        try {
            message = protocol::parse_message(body);
        } catch (const JsonRpcError& error) {
            HttpReply reply = reply_with(protocol::make_error(error), ReplyFormat::kJson);
            reply.status = 400;
            return reply;
        }
        auto answer = dispatcher_.handle(message, context);
        return answer ? reply_with(*answer, *format) : accepted();
    }

    if (!protocol::protocol_version_allows_batches(version)) {
        return transport_error(400, error_code::kInvalidRequest,
                               "Invalid Request: batches are not part of protocol version " + std::string(version));
    }
    if (body.empty()) return transport_error(400, error_code::kInvalidRequest, "Invalid Request: empty batch");
    Json answers = Json::array();
    for (const auto& element : body) {
        try {
            const auto message = protocol::parse_message(element);
            if (message.kind == protocol::MessageKind::kRequest && message.method == "initialize") {
                throw JsonRpcError(error_code::kInvalidRequest, "Invalid Request: initialize cannot be batched",
                                   message.id);
            }
            if (auto answer = dispatcher_.handle(message, context)) answers.push_back(std::move(*answer));
        } catch (const JsonRpcError& error) {
            answers.push_back(protocol::make_error(error));
        }
    }
    return answers.empty() ? accepted() : reply_with(answers, *format);
}

}  // namespace vesk_server_plugins::handler::mcp::transport
