/*
 * Takes one HTTP exchange through the origin, method, size, header and JSON checks, then gives its
 * message or batch to the dispatcher and writes the answers as JSON or as an event stream. The
 * checks run from cheap to costly, so a request refused early is never parsed. Failures of the
 * exchange itself go through transport_error with an HTTP error status, while a bad member of a
 * batch gets its own JSON-RPC error among the answers. Batch members run one after another, each
 * under its own call budget.
 */
#include "vesk_server_plugins/handler/mcp/transport/streamable_http_transport.hpp"

#include <memory>
#include <optional>
#include <vector>

#include "vesk_core/helpers/json_text_write.hpp"
#include "vesk_core/http/background_tasks.hpp"
#include "vesk_core/http/json_body.hpp"
#include "vesk_core/threading/call_budget.hpp"
#include "vesk_server_plugins/handler/mcp/protocol/json_rpc.hpp"
#include "vesk_server_plugins/handler/mcp/protocol/message_text.hpp"
#include "vesk_server_plugins/handler/mcp/protocol/protocol_version.hpp"

namespace vesk_server_plugins::handler::mcp::transport {
namespace {

using protocol::Json;
using protocol::JsonRpcError;
namespace error_code = protocol::error_code;

std::string to_text(const Json& value) { return vesk_core::helpers::json_text(value); }

// Answers already written as JSON text: one message, or a batch's in order.
HttpReply reply_with(std::vector<std::string> messages, bool batch, ReplyFormat format) {
    HttpReply reply;
    if (format == ReplyFormat::kJson) {
        reply.headers.emplace_back("Content-Type", "application/json");
        if (!batch) {
            // A single reply needs exactly one message; front() on an empty vector would be
            // undefined.
            reply.body = std::move(messages.front());
            return reply;
        }
        reply.body = "[";
        for (const auto& message : messages) {
            // Size 1 means only the opening bracket is there, so no comma goes before the first
            // answer. A batch with one answer still becomes an array.
            if (reply.body.size() > 1) reply.body += ',';
            reply.body += message;
        }
        reply.body += ']';
        return reply;
    }
    reply.headers.emplace_back("Content-Type", "text/event-stream");
    reply.headers.emplace_back("Cache-Control", "no-cache");
    // Each answer is one event; compact JSON has no line breaks, so one data line holds it.
    for (const auto& message : messages) {
        reply.body += "event: message\ndata: ";
        reply.body += message;
        reply.body += "\n\n";
    }
    return reply;
}

HttpReply reply_with(std::string message, ReplyFormat format) {
    std::vector<std::string> messages;
    // Moved in by push_back, because a braced initializer list would copy the text.
    messages.push_back(std::move(message));
    return reply_with(std::move(messages), false, format);
}

// Looks at the first character that is not JSON whitespace, because the depth limit is needed
// before the body is parsed.
bool starts_batch(std::string_view body) {
    const auto first = body.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && body[first] == '[';
}

// The reply when nothing is to be answered, as for notifications: status 202 and no body.
HttpReply accepted() {
    HttpReply reply;
    reply.status = 202;
    return reply;
}

// Each message of a batch is a call of its own, under the request's limits: one call's
// listing cannot spend what the others were given. None when the request has no budget.
std::shared_ptr<vesk_core::threading::CallBudget> budget_of_batch_member() {
    const vesk_core::threading::CallBudget* request = vesk_core::threading::current_call_budget();
    return request == nullptr ? nullptr
                           : std::make_shared<vesk_core::threading::CallBudget>(request->limits(),
                                                                                request->shared_secrets());
}

bool is_initialize(const Json& value) {
    // An array is not an object, so a batch counts as no initialize even when a member is one.
    if (!value.is_object()) return false;
    const auto method = value.find("method");
    return method != value.end() && method->is_string() && method->get_ref<const std::string&>() == "initialize";
}

}  // namespace

// The error carries a null id, because it concerns the exchange and not a particular request.
HttpReply transport_error(int status, int code, const std::string& message) {
    HttpReply reply;
    reply.status = status;
    reply.headers.emplace_back("Content-Type", "application/json");
    reply.body = to_text(protocol::make_error(nullptr, code, message));
    return reply;
}

HttpReply json_too_large_error(const vesk_core::http::JsonLimits& limits) {
    return transport_error(413, error_code::kServerError,
                           "Payload too large: the JSON " + vesk_core::http::json_too_large_text(limits));
}

namespace {

// A 503 a wait may cure carries the wait, as an HTTP route's does.
HttpReply busy_error(const std::string& message, unsigned retry_after_seconds) {
    HttpReply reply = transport_error(503, error_code::kServerError, message);
    // Zero seconds means no wait is known to help, so the header is left out.
    if (retry_after_seconds > 0) reply.headers.emplace_back("Retry-After", std::to_string(retry_after_seconds));
    return reply;
}

}  // namespace

HttpReply StreamableHttpTransport::handle(const HttpExchange& exchange) const {
    // The origin is judged before the method, so a refused origin gets 403 for any method.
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
    // The same budget as an HTTP route's body, its depth counted from the tool's arguments.
    const vesk_core::http::JsonLimits budget{
        options_.max_json_depth + kMessageFramingDepth + (starts_batch(exchange.body) ? 1 : 0),
        options_.max_json_bytes, options_.json_wait_for_turn};
    // The reduced limits must be the ones used below as well, so that the error text names the
    // limit that was applied.
    const vesk_core::http::JsonLimits limits = exchange.caller_has_key ? budget : budget.without_key();
    // No text of the body reaches a message or the log; no body at all is no JSON either.
    if (exchange.body.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        return transport_error(400, error_code::kParseError, "Parse error: invalid JSON");
    }
    auto parsed = vesk_core::http::parse_json_within(exchange.body, limits);
    switch (parsed.fault) {
        case vesk_core::http::JsonFault::kNone: break;
        case vesk_core::http::JsonFault::kTooDeep:
            // Names max_json_depth and not the larger sum, since the caller controls only the
            // depth of the arguments.
            return transport_error(400, error_code::kParseError,
                                   "Parse error: JSON " + vesk_core::http::json_too_deep_text(options_.max_json_depth));
        case vesk_core::http::JsonFault::kTooLarge:
        case vesk_core::http::JsonFault::kPastCallLimit:
            return transport_error(413, error_code::kServerError,
                                   "Payload too large: the JSON " + vesk_core::http::json_past_limit_text(parsed, limits));
        case vesk_core::http::JsonFault::kNoRoom: return busy_error(parsed.refusal, parsed.retry_after_seconds);
        case vesk_core::http::JsonFault::kBusy:
            return busy_error("Server busy: too many large bodies are being read; try again in " +
                                  std::to_string(parsed.retry_after_seconds) + " s",
                              parsed.retry_after_seconds);
        // Faults not named above are reported as invalid JSON, in fixed words that quote nothing
        // from the body.
        default: return transport_error(400, error_code::kParseError, "Parse error: invalid JSON");
    }
    const Json body = std::move(parsed.value);

    // The version header speaks for every request after initialize; initialize itself
    // negotiates in its body.
    const auto header_version = protocol::find_header(exchange.headers, kProtocolVersionHeader);
    // An absent header means the default version. The value decides only whether a batch is
    // allowed; a single message does not use it.
    const std::string_view version = header_version ? *header_version : protocol::kDefaultNegotiatedProtocolVersion;
    if (header_version && !is_initialize(body) && !protocol::is_supported_protocol_version(*header_version)) {
        return transport_error(400, error_code::kInvalidRequest,
                               "Bad Request: unsupported protocol version: " + std::string(*header_version));
    }
    if (body.is_array()) return handle_batch(exchange, body, version, *format);

    const protocol::CallContext context{&exchange.headers, exchange.after_response};
    // The id is taken from the body's text and passed along beside the parsed message, so the
    // answer can repeat it as the caller wrote it.
    const std::string_view raw_id = protocol::numeric_id_text(exchange.body);
    protocol::Message message;
    try {
        message = protocol::parse_message(body);
    } catch (const JsonRpcError& error) {
        // A malformed message is answered as plain JSON with status 400, even when the client
        // accepts only an event stream.
        HttpReply reply = reply_with(protocol::write_message(protocol::make_error(error), raw_id), ReplyFormat::kJson);
        reply.status = 400;
        return reply;
    }
    auto answer = dispatcher_.handle_text(message, context, raw_id);
    // An empty answer means the message called for none, which becomes a 202.
    return answer ? reply_with(std::move(*answer), *format) : accepted();
}

// Runs the members in order and collects their answers in the same order. Version, emptiness and
// member count are checked first, so a refused batch has run nothing.
HttpReply StreamableHttpTransport::handle_batch(const HttpExchange& exchange, const Json& batch,
                                                std::string_view version, ReplyFormat format) const {
    if (!protocol::protocol_version_allows_batches(version)) {
        return transport_error(400, error_code::kInvalidRequest,
                               "Invalid Request: batches are not part of protocol version " + std::string(version));
    }
    if (batch.empty()) return transport_error(400, error_code::kInvalidRequest, "Invalid Request: empty batch");
    // Refused before anything runs: each member costs a dispatch and an answer.
    if (batch.size() > options_.max_batch_messages) {
        return transport_error(400, error_code::kInvalidRequest,
                               "Invalid Request: a batch may hold at most " +
                                   std::to_string(options_.max_batch_messages) + " messages");
    }
    std::vector<std::string_view> element_texts = protocol::array_element_texts(exchange.body);
    // Texts and members are paired by index, so if the counts differ no text can be trusted to
    // belong to its member and all are dropped.
    if (element_texts.size() != batch.size()) element_texts.clear();  // keep the parsed ids

    std::vector<std::string> answers;
    std::size_t answer_bytes = 0;
    for (std::size_t i = 0; i < batch.size(); ++i) {
        const std::string_view raw_id = element_texts.empty() ? std::string_view() : protocol::numeric_id_text(element_texts[i]);
        // Made before the scope below replaces the current budget, so it copies the limits of the
        // request and not those of another member. It is shared because queued tasks may need it
        // after this iteration.
        const auto member_budget = budget_of_batch_member();
        const vesk_core::threading::CallBudgetScope for_this_member(member_budget);
        // What the member leaves for after the response spends the member's budget too.
        vesk_core::http::BackgroundTasks member_tasks;
        // Without an after_response the member gets none either, so member_tasks stays empty and
        // the loop that dereferences exchange.after_response has nothing to do.
        const protocol::CallContext context{&exchange.headers,
                                            exchange.after_response == nullptr ? nullptr : &member_tasks};
        std::optional<std::string> answer;
        // The try covers one member, so a JsonRpcError becomes that member's answer and the rest
        // of the batch goes on.
        try {
            const auto message = protocol::parse_message(batch[i]);
            if (message.kind == protocol::MessageKind::kRequest && message.method == "initialize") {
                throw JsonRpcError(error_code::kInvalidRequest, "Invalid Request: initialize cannot be batched",
                                   message.id);
            }
            // Tested before a member runs, so the last answer may overshoot. With a limit of 100
            // and answers of 60 and 50 bytes, the second still runs because 60 is below 100; the
            // third does not, at 110. Notifications past the limit are dropped without an answer.
            if (answer_bytes >= options_.max_batch_answer_bytes) {
                // The answer would outgrow the limit: what is left is not run, and says so.
                if (message.kind == protocol::MessageKind::kRequest) {
                    answer = protocol::write_message(protocol::make_error(message.id, error_code::kServerError,
                                                                          "Batch answer too large: request not run"),
                                                     raw_id);
                }
            } else {
                answer = dispatcher_.handle_text(message, context, raw_id);
            }
        } catch (const JsonRpcError& error) {
            answer = protocol::write_message(protocol::make_error(error), raw_id);
        }
        for (auto& task : member_tasks.take()) {
            // The task takes a copy of the budget pointer, which keeps the budget alive until the
            // task has run, and makes it current again for that run.
            exchange.after_response->add_task([task = std::move(task), member_budget] {
                const vesk_core::threading::CallBudgetScope within_the_member(member_budget);
                task();
            });
        }
        if (!answer) continue;
        answers.push_back(std::move(*answer));
        // Error answers count towards the limit too.
        answer_bytes += answers.back().size();
    }
    // A batch that produced no answers, such as one of notifications only, gets a 202 and not an
    // empty array.
    return answers.empty() ? accepted() : reply_with(std::move(answers), true, format);
}

}  // namespace vesk_server_plugins::handler::mcp::transport
