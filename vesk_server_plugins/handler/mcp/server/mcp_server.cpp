#include "vesk_server_plugins/handler/mcp/server/mcp_server.hpp"

#include <stdexcept>

namespace vesk_server_plugins::handler::mcp::server {

Json describe_tool(const ToolDefinition& tool) {
    Json entry = Json::object();
    entry["name"] = tool.name;
    if (tool.description) entry["description"] = *tool.description;
    entry["inputSchema"] = tool.input_schema;
    // Every tool answers a JSON object.
    entry["outputSchema"] = Json{{"type", "object"}, {"additionalProperties", true}};
    return entry;
}

McpServer::McpServer(std::string name, bool stateless_http, transport::TransportOptions transport_options,
                     std::string version)
    : stateless_http_(stateless_http),
      dispatcher_(protocol::ServerInfo{name, std::move(version)}, *this),
      transport_(dispatcher_, std::move(transport_options)),
      session_manager_(std::move(name)) {
    auto empty = std::make_shared<ToolTable>();
    empty->listing = Json{{"tools", Json::array()}};
    table_.store(std::move(empty));
}

void McpServer::add_tool(ToolDefinition tool) {
    std::vector<ToolDefinition> one;
    one.push_back(std::move(tool));
    const auto refused = add_tools(std::move(one));
    if (!refused.empty()) throw std::invalid_argument("Tool already exists: " + refused.front());
}

std::vector<std::string> McpServer::add_tools(std::vector<ToolDefinition> tools) {
    for (const auto& tool : tools) {
        if (!tool.function) throw std::invalid_argument("Tool " + tool.name + " has no function");
    }
    std::vector<std::string> refused;
    std::lock_guard lock(write_mutex_);
    const auto current = table_.load();
    // The listing is copied once per batch, not once per tool: that copy grows with the
    // table and made hundreds of late tools quadratic.
    auto next = std::make_shared<ToolTable>(*current);
    Json& listed = next->listing["tools"];
    for (auto& tool : tools) {
        if (!next->by_name.emplace(tool.name, next->tools.size()).second) {
            refused.push_back(tool.name);
            continue;
        }
        listed.push_back(describe_tool(tool));
        next->tools.push_back(std::make_shared<const ToolDefinition>(std::move(tool)));
    }
    table_.store(std::move(next));
    return refused;
}

std::vector<std::string> McpServer::tool_names() const {
    const auto table = table_.load();
    std::vector<std::string> names;
    names.reserve(table->tools.size());
    for (const auto& tool : table->tools) names.push_back(tool->name);
    return names;
}

Json McpServer::list_tools() const { return table_.load()->listing; }

std::shared_ptr<const ToolDefinition> McpServer::find_tool(const std::string& name) const {
    const auto table = table_.load();
    const auto it = table->by_name.find(name);
    return it == table->by_name.end() ? nullptr : table->tools[it->second];
}

transport::HttpReply McpServer::handle_http(const transport::HttpExchange& exchange) const {
    if (!session_manager_.running()) {
        return transport::transport_error(503, protocol::error_code::kServerError,
                                          "Service Unavailable: the MCP server " + name() + " is not running");
    }
    return transport_.handle(exchange);
}

}  // namespace vesk_server_plugins::handler::mcp::server
