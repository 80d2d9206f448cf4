#include "vesk_server_plugins/handler/mcp/protocol/dispatcher.hpp"

#include <exception>

#include "vesk_core/exception.hpp"
#include "vesk_core/log/log.hpp"
#include "vesk_core/log/log_text.hpp"
#include "vesk_core/redaction/without_secrets.hpp"
#include "vesk_server_plugins/handler/mcp/protocol/message_text.hpp"
#include "vesk_server_plugins/handler/mcp/protocol/protocol_version.hpp"
#include "vesk_server_plugins/handler/mcp/protocol/tool_answer_text.hpp"

namespace vesk_server_plugins::handler::mcp::protocol {
namespace {

const Json& object_params(const Json& params, const char* method) {
    static const Json empty = Json::object();
    if (params.is_null()) return empty;
    if (!params.is_object()) {
        throw JsonRpcError(error_code::kInvalidParams, std::string("Invalid params: ") + method +
                                                           " takes its parameters as an object");
    }
    return params;
}

Json text_content(std::string text) {
    Json item = Json::object();
    item["type"] = "text";
    item["text"] = std::move(text);
    return Json::array({std::move(item)});
}

// The answer `answer` gives, or the error message of what it throws.
template <class Answer>
auto answer_or_error(const Message& message, Answer&& answer) -> decltype(answer()) {
    try {
        return answer();
    } catch (const JsonRpcError& error) {
        return make_error(message.id, error.code(), error.what(), error.data());
    } catch (const std::exception& error) {
        vesk_core::log::root().error("MCP {} failed: {}", message.method, vesk_core::log::log_text_of(error));
        return make_error(message.id, error_code::kInternalError, "Internal error");
    }
}

}  // namespace

Json render_tool_result(const ToolResult& result) {
    Json body = Json::object();
    if (result.structured_text) {
        body["content"] = text_content(*result.structured_text);
        body["structuredContent"] = Json::parse(*result.structured_text);
    } else {
        body["content"] = text_content(result.structured.dump(-1, ' ', false, Json::error_handler_t::replace));
        body["structuredContent"] = result.structured;
    }
    body["isError"] = result.is_error;
    return body;
}

Json render_tool_failure(const std::string& message) {
    Json body = Json::object();
    body["content"] = text_content(vesk_core::redaction::without_secrets(message));
    body["isError"] = true;
    return body;
}

std::optional<Json> Dispatcher::handle(const Message& message, const CallContext& context) const {
    if (message.kind != MessageKind::kRequest) return std::nullopt;
    return answer_or_error(message, [&]() -> Json {
        if (message.method == "tools/call") return make_result(message.id, call_tool(message.params, context));
        if (message.method == "tools/list") return make_result(message.id, list_tools(message.params));
        if (message.method == "ping") return make_result(message.id, Json::object());
        if (message.method == "initialize") return make_result(message.id, initialize(message.params));
        return make_error(message.id, error_code::kMethodNotFound, "Method not found: " + message.method);
    });
}

std::optional<std::string> Dispatcher::handle_text(const Message& message, const CallContext& context,
                                                   std::string_view raw_id) const {
    if (message.kind == MessageKind::kRequest && message.method == "tools/call") {
        std::optional<ToolOutcome> outcome;
        const Json error = answer_or_error(message, [&]() -> Json {
            outcome = run_tool(message.params, context);
            return nullptr;
        });
        if (!outcome) return write_message(error, raw_id);
        if (outcome->failure) return write_message(make_result(message.id, render_tool_failure(*outcome->failure)), raw_id);
        try {
            return write_tool_answer(message.id, raw_id, outcome->result);
        } catch (const vesk_core::OutsideAnswerError& refused) {
            // As a tool whose walk passed the budget answers: the error as its result (a
            // stopped call's small error passes the budget).
            return write_tool_answer(message.id, raw_id, ToolResult::error(refused.message()));
        } catch (const vesk_core::ServerBusy& refused) {
            // A tool's answer carries no Retry-After: its text says when to try again.
            return write_tool_answer(message.id, raw_id, ToolResult::error(refused.message()));
        }
    }
    const auto answer = handle(message, context);
    if (!answer) return std::nullopt;
    return write_message(*answer, raw_id);
}

Json Dispatcher::initialize(const Json& raw_params) const {
    const Json& params = object_params(raw_params, "initialize");
    const auto version = params.find("protocolVersion");
    if (version == params.end() || !version->is_string()) {
        throw JsonRpcError(error_code::kInvalidParams, "Invalid params: \"protocolVersion\" must be a string");
    }
    for (const char* member : {"capabilities", "clientInfo"}) {
        const auto it = params.find(member);
        if (it != params.end() && !it->is_object()) {
            throw JsonRpcError(error_code::kInvalidParams,
                               std::string("Invalid params: \"") + member + "\" must be an object");
        }
    }
    Json result = Json::object();
    result["protocolVersion"] = negotiate_protocol_version(version->get_ref<const std::string&>());
    // No session, so no later notification could tell a client that the list changed.
    result["capabilities"] = Json{{"tools", Json{{"listChanged", false}}}};
    result["serverInfo"] = Json{{"name", info_.name}, {"version", info_.version}};
    return result;
}

Json Dispatcher::list_tools(const Json& raw_params) const {
    const Json& params = object_params(raw_params, "tools/list");
    // The whole list fits one page, so no cursor is ever handed out: any cursor is foreign.
    const auto cursor = params.find("cursor");
    if (cursor != params.end() && !cursor->is_null()) {
        throw JsonRpcError(error_code::kInvalidParams, "Invalid params: unknown cursor");
    }
    return tools_.list_tools();
}

Json Dispatcher::call_tool(const Json& raw_params, const CallContext& context) const {
    const ToolOutcome outcome = run_tool(raw_params, context);
    return outcome.failure ? render_tool_failure(*outcome.failure) : render_tool_result(outcome.result);
}

Dispatcher::ToolOutcome Dispatcher::run_tool(const Json& raw_params, const CallContext& context) const {
    const Json& params = object_params(raw_params, "tools/call");
    const auto name = params.find("name");
    if (name == params.end() || !name->is_string()) {
        throw JsonRpcError(error_code::kInvalidParams, "Invalid params: \"name\" must be a string");
    }
    static const Json no_arguments = Json::object();
    const Json* arguments = &no_arguments;
    const auto args = params.find("arguments");
    if (args != params.end() && !args->is_null()) {
        if (!args->is_object()) {
            throw JsonRpcError(error_code::kInvalidParams, "Invalid params: \"arguments\" must be an object");
        }
        arguments = &*args;
    }
    const auto& tool_name = name->get_ref<const std::string&>();
    const auto tool = tools_.find_tool(tool_name);
    if (!tool) throw JsonRpcError(error_code::kInvalidParams, "Unknown tool: " + tool_name);

    // A failure inside the tool is the tool's answer, so that the caller (often a model)
    // reads it and can correct itself; it is no protocol error.
    ToolOutcome outcome;
    try {
        outcome.result = tool->function(*arguments, context);
    } catch (const std::exception& error) {
        outcome.failure = error.what();
    }
    return outcome;
}

}  // namespace vesk_server_plugins::handler::mcp::protocol
