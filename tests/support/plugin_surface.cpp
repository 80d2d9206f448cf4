#include "support/plugin_surface.hpp"

#include <memory>
#include <set>

#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_core/http/http_application.hpp"
#include "vesk_server_plugins/handler/auth/api_key.hpp"
#include "vesk_server_plugins/handler/fastapi.hpp"
#include "vesk_server_plugins/handler/mcp/mcp_fastapi_handler.hpp"
#include "vesk_server_plugins/handler/remote_plugin.hpp"
#include "vesk_server_plugins/handler/router.hpp"

namespace vesk_test {

namespace mcp = vesk_server_plugins::handler::mcp;
namespace plugin = vesk_core::plugin;

std::optional<PluginSurface> plugin_surface(const plugin::PluginClass& plugin_class) {
    vesk_core::http::HttpApplication app;
    mcp::McpGenerator generator;
    generator.generate_fastmcp({plugin_class});
    mcp::McpFastApiHandler handler(app, generator.mcps(), "/connectors/",
                                   std::make_shared<vesk_server_plugins::handler::auth::ApiKeyAuthenticationSchema>());
    plugin::PluginServices services;
    services.config = std::make_shared<vesk_core::ConfigService>();
    services.cache = vesk_core::cache::CacheService::in_memory();
    plugin::PluginContext context{plugin_class.info, services, {}};
    for (const auto& [type, factory] : handler.create_injections()) context.injected.emplace(type, factory());
    auto instance = plugin_class.make(context);
    if (dynamic_cast<vesk_server_plugins::handler::DeferredRoutes*>(instance.get()) != nullptr) return std::nullopt;
    handler.initialize_plugin(*instance);

    PluginSurface surface;
    surface.tools = generator.mcps()->at(plugin_class.info.name)->list_tools().at("tools");
    // The records as `vesk routes` makes them: its handler's extractor, the served prefix.
    vesk_core::http::HttpApplication catalogue_app;
    const vesk_server_plugins::handler::FastApiHttpHandler catalogue(catalogue_app, "/connectors/");
    surface.routes = catalogue.get_plugin_routes(*instance);
    // A route's tool is named after the plug-in and its handler; the routes the MCP side
    // leaves out have no tool in the list.
    std::set<std::string> tool_names;
    for (const auto& tool : surface.tools) tool_names.insert(tool.at("name").get<std::string>());
    for (const auto& route : instance->injected<vesk_server_plugins::handler::Router>()->get_routes()) {
        const std::string name = plugin_class.info.name + "_" + route.handler->name();
        surface.route_tools.push_back(tool_names.count(name) != 0 ? name : "");
    }
    return surface;
}

}  // namespace vesk_test
