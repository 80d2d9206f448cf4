#include "vesk_server_plugins/handler/mcp/mcp_fastapi_handler.hpp"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "vesk_core/exception.hpp"
#include "vesk_core/log/log.hpp"
#include "vesk_core/log/log_text.hpp"
#include "vesk_server_plugins/handler/header.hpp"
#include "vesk_server_plugins/handler/mcp/server/http_mount.hpp"
#include "vesk_server_plugins/handler/mcp/tool_arguments.hpp"
#include "vesk_server_plugins/handler/mcp/tool_call.hpp"
#include "vesk_server_plugins/handler/mcp/tool_eligibility.hpp"
#include "vesk_server_plugins/package.hpp"

namespace vesk_server_plugins::handler::mcp {

void McpServerMap::set(const std::string& name, std::shared_ptr<McpServer> server) {
    std::lock_guard lock(mutex_);
    for (auto& entry : servers_) {
        if (entry.first == name) {
            entry.second = std::move(server);
            return;
        }
    }
    servers_.emplace_back(name, std::move(server));
}

std::shared_ptr<McpServer> McpServerMap::find(const std::string& name) const {
    std::lock_guard lock(mutex_);
    for (const auto& entry : servers_) {
        if (entry.first == name) return entry.second;
    }
    return nullptr;
}

std::shared_ptr<McpServer> McpServerMap::at(const std::string& name) const {
    auto server = find(name);
    if (!server) throw std::out_of_range("No MCP server for plugin '" + name + "'");
    return server;
}

std::vector<std::pair<std::string, std::shared_ptr<McpServer>>> McpServerMap::entries() const {
    std::lock_guard lock(mutex_);
    return servers_;
}

std::size_t McpServerMap::size() const {
    std::lock_guard lock(mutex_);
    return servers_.size();
}

McpLifespan::McpLifespan(const McpServerMap& mcps) {
    try {
        for (const auto& entry : mcps.entries()) scopes_.push_back(entry.second->session_manager().run());
    } catch (...) {
        while (!scopes_.empty()) scopes_.pop_back();
        throw;
    }
}

McpLifespan::~McpLifespan() {
    while (!scopes_.empty()) scopes_.pop_back();  // newest first
}

McpGenerator::McpGenerator(transport::TransportOptions transport_options)
    : transport_options_(std::move(transport_options)) {}

std::shared_ptr<McpServerMap> McpGenerator::generate_fastmcp(
    const std::vector<vesk_core::plugin::PluginClass>& plugin_classes, const std::string& mcp_name) {
    for (std::size_t i = 0; i < plugin_classes.size(); ++i) {
        const auto& name = plugin_classes[i].info.name;
        if (name.empty()) {
            throw vesk_core::ValueError("Plugin class #" + std::to_string(i + 1) + " (" +
                                        plugin_classes[i].info.description + ") does not have a 'name' attribute.");
        }
        mcps_->set(name, std::make_shared<McpServer>(mcp_name + "_" + name, /*stateless_http=*/true,
                                                     transport_options_, std::string(vesk_server_plugins::initialize())));
    }
    return mcps_;
}

const std::vector<std::string>& McpFastApiHandler::excluded_endpoints() {
    static const std::vector<std::string> endpoints = {"integrations", "integration-exists",
                                                       "success-authorize-callback"};
    return endpoints;
}

McpFastApiHandler::McpFastApiHandler(vesk_core::http::HttpApplication& app, std::shared_ptr<McpServerMap> mcps,
                                     std::string base_api_prefix,
                                     std::shared_ptr<const auth::AuthenticationSchema> authentication_schema,
                                     std::string mcp_name)
    : HttpHandler(std::move(base_api_prefix), std::move(authentication_schema)),
      app_(app),
      mcp_name_(std::move(mcp_name)),
      mcps_(std::move(mcps)) {}

void McpFastApiHandler::initialize_mcp(vesk_core::plugin::Plugin& plugin) { setup_mcp(app_, plugin); }

void McpFastApiHandler::setup_mcp(vesk_core::http::HttpApplication& app, vesk_core::plugin::Plugin& plugin) {
    const std::string name = plugin.name();
    vesk_core::log::root().info("Setting up MCP for plugin {}: /{}/mcp", name, name);
    // The key is judged as a tool call judges it (a "key:token" value counts by its key),
    // so a caller who may call no tool gets no more than the small JSON budget.
    server::KeyCheck has_key;
    if (auto schema = authentication_schema()) {
        has_key = [schema = std::move(schema)](const HeaderList& headers) {
            return schema->is_authenticated(HttpHeaders(process_colon_separated_api_key(headers)));
        };
    }
    server::mount_streamable_http(app, "/" + name, mcps_->at(name), std::move(has_key));

    // A plug-in whose routes load later gets its tools once, when they are there.
    const bool deferred = deferred_loader_.start(plugin, [this](const std::string& plugin_name,
                                                                const std::shared_ptr<Router>& router) {
        create_tools(plugin_name, router);
    });
    if (!deferred) create_tools(name, plugin.injected<Router>());
}

std::string first_path_segment(std::string_view path) {
    const auto begin = path.find_first_not_of('/');
    if (begin == std::string_view::npos) return {};
    const auto end = path.find_last_not_of('/');
    const auto trimmed = path.substr(begin, end - begin + 1);
    return std::string(trimmed.substr(0, trimmed.find('/')));
}

void McpFastApiHandler::create_tools(const std::string& plugin_name, const std::shared_ptr<Router>& router) {
    if (!router) return;
    auto& log = vesk_core::log::root();
    const auto& excluded = excluded_endpoints();
    std::vector<protocol::ToolDefinition> batch;
    for (const auto& route : router->get_routes()) {
        if (std::find(excluded.begin(), excluded.end(), first_path_segment(route.path)) != excluded.end()) continue;
        const std::string tool_name = plugin_name + "_" + route.handler->name();
        try {
            auto tool = create_tool_wrapper(tool_name, route.handler);
            if (!tool) {
                log.info("Skipping handler {} from MCP - not compatible", route.handler->name());
                continue;
            }
            batch.push_back(std::move(*tool));
        } catch (const std::exception& error) {
            log.error("Failed to create tool {}: {}", tool_name, vesk_core::log::log_text_of(error));
        }
    }
    // One registration for the plug-in's whole set.
    std::vector<std::string> names;
    names.reserve(batch.size());
    for (const auto& tool : batch) names.push_back(tool.name);
    const auto refused = mcps_->at(plugin_name)->add_tools(std::move(batch));
    for (const auto& tool_name : names) {
        if (std::find(refused.begin(), refused.end(), tool_name) != refused.end()) {
            log.error("Failed to create tool {}: Tool already exists: {}", tool_name, tool_name);
        } else {
            log.info("Registered tool: {}", tool_name);
        }
    }
}

std::optional<protocol::ToolDefinition> McpFastApiHandler::create_tool_wrapper(const std::string& tool_name,
                                                                               const RouteHandlerPtr& handler) const {
    if (is_invalid_mcp_tool(*handler)) return std::nullopt;
    auto signature = std::make_shared<ToolSignature>(process_handler_parameters(tool_name, *handler));
    protocol::ToolDefinition tool;
    tool.name = tool_name;
    tool.description = handler->doc();
    tool.input_schema = signature->input_schema;
    tool.function = create_wrapper_function(std::move(signature), handler, authentication_schema());
    return tool;
}

}  // namespace vesk_server_plugins::handler::mcp
