#pragma once
// One MCP server: a name, its tools and its streamable HTTP endpoint. Tools may be added
// while the server already serves (a remote plug-in's tools arrive late); readers work
// on an immutable snapshot of the tool table, so a call never waits for a registration.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "vesk_server_plugins/handler/mcp/protocol/dispatcher.hpp"
#include "vesk_server_plugins/handler/mcp/protocol/tool.hpp"
#include "vesk_server_plugins/handler/mcp/server/session_manager.hpp"
#include "vesk_server_plugins/handler/mcp/transport/streamable_http_transport.hpp"

namespace vesk_server_plugins::handler::mcp::server {

using protocol::Json;
using protocol::ToolDefinition;

// The path of the MCP endpoint below the place where a server's application is mounted.
inline constexpr const char* kStreamableHttpPath = "/mcp";

class McpServer final : public protocol::ToolRegistry {
public:
    McpServer(std::string name, bool stateless_http, transport::TransportOptions transport_options = {},
              std::string version = "0.1.0");
    McpServer(const McpServer&) = delete;
    McpServer& operator=(const McpServer&) = delete;

    const std::string& name() const noexcept { return dispatcher_.info().name; }
    bool stateless_http() const noexcept { return stateless_http_; }

    // Registers a tool. A name already taken keeps its first tool; the second is refused
    // with std::invalid_argument, so a clash shows where the tool was made.
    void add_tool(ToolDefinition tool);
    // Registers a batch under one swap of the table (a remote plug-in's loaded tools).
    // A tool whose name is taken, or that comes twice, is left out; the names left out
    // are returned. A tool without a function throws and adds none.
    std::vector<std::string> add_tools(std::vector<ToolDefinition> tools);
    std::vector<std::string> tool_names() const;

    Json list_tools() const override;
    std::shared_ptr<const ToolDefinition> find_tool(const std::string& name) const override;

    SessionManager& session_manager() noexcept { return session_manager_; }

    // The streamable HTTP endpoint: 503 while the server is not running.
    transport::HttpReply handle_http(const transport::HttpExchange& exchange) const;

    const protocol::Dispatcher& dispatcher() const noexcept { return dispatcher_; }

private:
    struct ToolTable {
        std::vector<std::shared_ptr<const ToolDefinition>> tools;
        std::unordered_map<std::string, std::size_t> by_name;
        Json listing;  // the tools/list result, made once per table
    };

    bool stateless_http_;
    protocol::Dispatcher dispatcher_;
    transport::StreamableHttpTransport transport_;
    SessionManager session_manager_;
    std::mutex write_mutex_;  // serialises registrations; readers never take it
    std::atomic<std::shared_ptr<const ToolTable>> table_;
};

// The tools/list entry of a tool.
Json describe_tool(const ToolDefinition& tool);

}  // namespace vesk_server_plugins::handler::mcp::server
