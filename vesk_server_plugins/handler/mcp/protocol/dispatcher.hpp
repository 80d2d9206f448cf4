#pragma once
// The MCP methods of a tools-only, stateless server: initialize (with version
// negotiation), ping, tools/list and tools/call. Notifications and client responses are
// accepted and need no answer. Every session-related method is answered as if each
// request were the first, since no session is kept.
#include <optional>
#include <string>
#include <string_view>

#include "vesk_server_plugins/handler/mcp/protocol/json_rpc.hpp"
#include "vesk_server_plugins/handler/mcp/protocol/tool.hpp"

namespace vesk_server_plugins::handler::mcp::protocol {

struct ServerInfo {
    std::string name;
    std::string version;
};

class Dispatcher {
public:
    Dispatcher(ServerInfo info, const ToolRegistry& tools) : info_(std::move(info)), tools_(tools) {}

    // The answer to one message: a result or an error for a request, nothing for a
    // notification or a response. Never throws for anything a client sent.
    std::optional<Json> handle(const Message& message, const CallContext& context) const;
    // The same answer as JSON text, with `raw_id` written as a numeric id (message_text.hpp).
    // A tool's answer is written in one pass over its result (tool_answer_text.hpp).
    std::optional<std::string> handle_text(const Message& message, const CallContext& context,
                                           std::string_view raw_id) const;

    const ServerInfo& info() const noexcept { return info_; }

private:
    Json initialize(const Json& params) const;
    Json list_tools(const Json& params) const;
    Json call_tool(const Json& params, const CallContext& context) const;
    // The tool's result, or the text of its failure.
    struct ToolOutcome {
        ToolResult result;
        std::optional<std::string> failure;
    };
    ToolOutcome run_tool(const Json& params, const CallContext& context) const;

    ServerInfo info_;
    const ToolRegistry& tools_;
};

// The tools/call result of a tool's answer, or of a failure message.
Json render_tool_result(const ToolResult& result);
Json render_tool_failure(const std::string& message);

}  // namespace vesk_server_plugins::handler::mcp::protocol
