#pragma once
// The MCP side of the plug-ins: one stateless MCP server per plug-in class, served at
// /<plug-in>/mcp, with one tool per eligible route ("<plug-in>_<handler>", described by
// the handler's documentation).
//
// The host, in order: McpGenerator::generate_fastmcp(classes) makes the servers (named
// "<mcp name>_<plug-in>"); McpFastApiHandler over the same application and server map
// mounts each plug-in's server and registers its tools when the plug-in is initialised
// (a plug-in with deferred routes gets its tools once they have loaded); the scope
// McpGenerator::lifespan() is held open while the application serves.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vesk_core/http/http_application.hpp"
#include "vesk_core/plugin/plugin.hpp"
#include "vesk_server_plugins/handler/deferred_routes_loader.hpp"
#include "vesk_server_plugins/handler/fastapi_schema.hpp"
#include "vesk_server_plugins/handler/interface.hpp"
#include "vesk_server_plugins/handler/mcp/server/mcp_server.hpp"

namespace vesk_server_plugins::handler::mcp {

using server::McpServer;

// Plug-in name -> server, in the order names were first entered; entering a name again
// replaces its server in place. One map is shared by the generator, the handler and the
// lifespan.
class McpServerMap {
public:
    void set(const std::string& name, std::shared_ptr<McpServer> server);
    // Throws std::out_of_range naming the plug-in when it has no server.
    std::shared_ptr<McpServer> at(const std::string& name) const;
    std::shared_ptr<McpServer> find(const std::string& name) const;
    std::vector<std::pair<std::string, std::shared_ptr<McpServer>>> entries() const;
    std::size_t size() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, std::shared_ptr<McpServer>>> servers_;
};

// The run scopes of the servers in the map when it was opened: started in map order,
// stopped in reverse order when it closes. A server that fails to start stops the ones
// started before it (newest first) and the failure goes on to the caller.
class McpLifespan {
public:
    explicit McpLifespan(const McpServerMap& mcps);
    ~McpLifespan();
    McpLifespan(McpLifespan&&) noexcept = default;
    McpLifespan(const McpLifespan&) = delete;
    McpLifespan& operator=(const McpLifespan&) = delete;

private:
    std::vector<server::RunScope> scopes_;
};

class McpGenerator {
public:
    // Every server gets these transport settings (allowed origins, limits).
    explicit McpGenerator(transport::TransportOptions transport_options = {});

    // One server per class, in order. A class without a name throws ValueError; the
    // servers made before it stay.
    std::shared_ptr<McpServerMap> generate_fastmcp(const std::vector<vesk_core::plugin::PluginClass>& plugin_classes,
                                                   const std::string& mcp_name = "vesk");

    const std::shared_ptr<McpServerMap>& mcps() const noexcept { return mcps_; }

    McpLifespan lifespan() const { return McpLifespan(*mcps_); }

private:
    transport::TransportOptions transport_options_;
    std::shared_ptr<McpServerMap> mcps_ = std::make_shared<McpServerMap>();
};

class McpFastApiHandler : public HttpHandler {
public:
    // Routes whose first path segment is one of these (the integration routes every
    // integration plug-in has) get no tool.
    static const std::vector<std::string>& excluded_endpoints();

    McpFastApiHandler(vesk_core::http::HttpApplication& app, std::shared_ptr<McpServerMap> mcps,
                      std::string base_api_prefix = "/api",
                      std::shared_ptr<const auth::AuthenticationSchema> authentication_schema = nullptr,
                      std::string mcp_name = "vesk");

    // Mounts the plug-in's server and registers its tools; no HTTP route of the plug-in.
    void initialize_plugin(vesk_core::plugin::Plugin& plugin) override { initialize_mcp(plugin); }
    // Waits until the deferred tools started so far have made their first try.
    void wait_for_loads() { deferred_loader_.wait(); }
    // Ends the retries of loads that have not loaded; call before the plug-ins go.
    void stop_loads() { deferred_loader_.stop(); }
    void initialize_mcp(vesk_core::plugin::Plugin& plugin);

    const SchemaExtractor& get_schema_extractor() const override { return schema_extractor_; }
    // Registers nothing: plug-in routes are the HTTP handler's.
    void handle_routing(const std::string&, const std::shared_ptr<Router>&) override {}

    // One tool per eligible route of the router, on the plug-in's server.
    void create_tools(const std::string& plugin_name, const std::shared_ptr<Router>& router);
    // The tool of one route, or nothing when the route is not eligible.
    std::optional<protocol::ToolDefinition> create_tool_wrapper(const std::string& tool_name,
                                                                const RouteHandlerPtr& handler) const;

    const std::shared_ptr<McpServerMap>& mcps() const noexcept { return mcps_; }
    const std::string& mcp_name() const noexcept { return mcp_name_; }

private:
    void setup_mcp(vesk_core::http::HttpApplication& app, vesk_core::plugin::Plugin& plugin);

    vesk_core::http::HttpApplication& app_;
    FastApiSchemaExtractor schema_extractor_;
    std::string mcp_name_;
    std::shared_ptr<McpServerMap> mcps_;
    // Last, so that it is destroyed first: a load under way is waited for while the
    // servers it registers tools on are still there.
    DeferredRoutesLoader deferred_loader_;
};

// "/a/b/" -> "a": the path without leading and trailing slashes, up to the next slash.
std::string first_path_segment(std::string_view path);

}  // namespace vesk_server_plugins::handler::mcp
