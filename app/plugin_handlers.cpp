#include "app/plugin_handlers.hpp"

#include "vesk_server_plugins/handler/auth/api_key.hpp"
#include "vesk_server_plugins/handler/fastapi.hpp"
#include "vesk_server_plugins/handler/mcp/mcp_fastapi_handler.hpp"

namespace vesk_app {
namespace {

namespace handler = vesk_server_plugins::handler;
namespace mcp = vesk_server_plugins::handler::mcp;

// The plug-ins' routes go under /connectors/<plug-in>/<route>.
constexpr const char* kRoutePrefix = "/connectors/";

// The servers of every registered plug-in class, made before the MCP handler that
// mounts them (a base, so that it is there when the handler is built).
struct McpServers {
    // The body limits are the application's own, so both roads accept the same input.
    McpServers(const vesk_core::http::HttpApplication& app, const vesk_core::ConfigService& config)
        : generator(mcp::transport::TransportOptions::from_config(config, app.settings())) {
        generator.generate_fastmcp(vesk_core::plugin::PluginRegistry::instance().classes());
    }
    mcp::McpGenerator generator;
};

// The MCP handler as `vesk serve` holds it: it owns the servers, and their run scope is
// open for as long as the handler lives, which is as long as the application serves.
class ServedMcpHandler final : private McpServers, public mcp::McpFastApiHandler {
public:
    ServedMcpHandler(vesk_core::http::HttpApplication& app, const vesk_core::ConfigService& config,
                     std::shared_ptr<const handler::auth::AuthenticationSchema> schema)
        : McpServers(app, config),
          McpFastApiHandler(app, generator.mcps(), kRoutePrefix, std::move(schema)),
          lifespan_(generator.lifespan()) {}

private:
    mcp::McpLifespan lifespan_;
};

}  // namespace

PluginHandlers create_plugin_handlers(vesk_core::http::HttpApplication& app,
                                      const vesk_core::host::HostServices& services) {
    auto schema = std::make_shared<handler::auth::ApiKeyAuthenticationSchema>(services.store.verify_client_service);
    PluginHandlers handlers;
    handlers.push_back(std::make_unique<handler::FastApiHttpHandler>(app, kRoutePrefix, schema));
    handlers.push_back(std::make_unique<ServedMcpHandler>(app, *services.config, schema));
    return handlers;
}

}  // namespace vesk_app
