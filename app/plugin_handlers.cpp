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

    // Servers for classes registered after the start, running from now on.
    void add_servers(const std::vector<vesk_core::plugin::PluginClass>& classes) {
        generator.generate_fastmcp(classes);
        mcp::McpServerMap added;
        for (const auto& plugin_class : classes) added.set(plugin_class.info.name, generator.mcps()->at(plugin_class.info.name));
        std::lock_guard lock(late_mutex_);
        late_lifespans_.emplace_back(added);
    }

private:
    mcp::McpLifespan lifespan_;
    std::mutex late_mutex_;
    std::vector<mcp::McpLifespan> late_lifespans_;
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

void stop_plugin_loads(PluginHandlers& handlers) {
    for (auto& each : handlers) {
        if (auto* http = dynamic_cast<handler::FastApiHttpHandler*>(each.get())) http->stop_loads();
        if (auto* served = dynamic_cast<mcp::McpFastApiHandler*>(each.get())) served->stop_loads();
    }
}

LatePlugins::LatePlugins(PluginHandlers& handlers, vesk_core::plugin::PluginServices services)
    : handlers_(handlers), services_(std::move(services)) {}

void LatePlugins::mount(const std::vector<vesk_core::plugin::PluginClass>& classes) {
    std::vector<vesk_core::plugin::PluginHandler*> handler_list;
    for (auto& each : handlers_) {
        // The MCP handler mounts a plug-in's server, which must be there first.
        if (auto* served = dynamic_cast<ServedMcpHandler*>(each.get())) served->add_servers(classes);
        handler_list.push_back(each.get());
    }
    auto made = vesk_core::plugin::load_plugins(classes, services_, handler_list);
    std::lock_guard lock(mutex_);
    for (auto& plugin : made) plugins_.push_back(std::move(plugin));
}

std::size_t LatePlugins::size() const {
    std::lock_guard lock(mutex_);
    return plugins_.size();
}

}  // namespace vesk_app
