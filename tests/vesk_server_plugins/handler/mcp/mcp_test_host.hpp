/*
 * The constructor builds the whole chain in a fixed order: accepted key, MCP servers, handler over
 * the application, plug-ins, and finally the running lifespan. post() is the single way in; call()
 * and tools() wrap it and unpack the JSON-RPC result. Requests go straight to app.handle(), so no
 * socket is opened, and background work is finished before a helper returns.
 */
#pragma once
// A host for MCP bridge tests: an HTTP application with the fixture plug-in served by
// the MCP handler (master key "test-key"), its servers running, and helpers that post
// JSON-RPC messages to /fixture/mcp in-process.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fixture_plugin.hpp"
#include "vesk_core/http/http_application.hpp"
#include "vesk_server_plugins/handler/auth/api_key.hpp"
#include "vesk_server_plugins/handler/mcp/mcp_fastapi_handler.hpp"

namespace mcp_fixture {

// Serves both as the whitelisted key and as the helpers' default, so a plain post() is
// authenticated.
inline constexpr const char* kMasterKey = "test-key";

class McpTestHost {
public:
    // Setting the environment variable overwrites any earlier value for the whole process, and it
    // stays set after the host is gone.
    explicit McpTestHost(bool with_authentication = true) {
        ::setenv("VESK_WHITELISTED_KEYS", kMasterKey, 1);
        // Must come before the handler is built, because the handler is given the generator's
        // servers.
        generator.generate_fastmcp({fixture_plugin_class()});
        // Stays null when with_authentication is false, and the handler then gets no schema.
        std::shared_ptr<const vesk_server_plugins::handler::auth::AuthenticationSchema> schema;
        if (with_authentication) schema = std::make_shared<vesk_server_plugins::handler::auth::ApiKeyAuthenticationSchema>();
        handler = std::make_unique<vesk_server_plugins::handler::mcp::McpFastApiHandler>(app, generator.mcps(), "/api",
                                                                                         schema);
        // The handler is lent as a raw pointer; the host's handler member keeps ownership.
        plugins = vesk_core::plugin::load_plugins({fixture_plugin_class()}, {}, {handler.get()});
        lifespan.emplace(generator.lifespan());
    }

    // The cast holds because fixture_plugin_class() is the only class loaded, so the first plug-in
    // is a FixturePlugin.
    FixturePlugin& plugin() { return static_cast<FixturePlugin&>(*plugins.front()); }
    std::shared_ptr<vesk_server_plugins::handler::mcp::McpServer> server() { return generator.mcps()->at("fixture"); }

    // POSTs one message; gives the HTTP response.
    vesk_core::http::Response post(const vesk_core::Json& message, const std::string& api_key = kMasterKey,
                                   std::vector<std::pair<std::string, std::string>> extra_headers = {}) {
        vesk_core::http::Request request("POST", "/fixture/mcp");
        request.add_header("Content-Type", "application/json");
        request.add_header("Accept", "application/json, text/event-stream");
        // An empty key sends no X-Api-Key header at all, rather than a header with an empty value.
        if (!api_key.empty()) request.add_header("X-Api-Key", api_key);
        for (auto& [name, value] : extra_headers) request.add_header(std::move(name), std::move(value));
        request.set_body(message.dump());
        auto response = app.handle(request);
        // Tasks queued during handle() run here on the calling thread, so background_log() already
        // shows their entries when post() returns.
        auto tasks = request.background_tasks().take();
        vesk_core::http::BackgroundRunner::run_all(tasks);  // as the server does after sending
        return response;
    }

    // The result of a tools/call.
    vesk_core::Json call(const std::string& tool, const vesk_core::Json& arguments,
                         const std::string& api_key = kMasterKey,
                         std::vector<std::pair<std::string, std::string>> extra_headers = {}) {
        const auto response = post({{"jsonrpc", "2.0"},
                                    {"id", 1},
                                    {"method", "tools/call"},
                                    {"params", {{"name", tool}, {"arguments", arguments}}}},
                                   api_key, std::move(extra_headers));
        // A JSON-RPC answer carries either a result or an error, so this lookup throws when the
        // call was answered with a protocol error.
        return vesk_core::Json::parse(response.body()).at("result");
    }

    vesk_core::Json tools() {
        return vesk_core::Json::parse(post({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/list"}}).body())
            .at("result")
            .at("tools");
    }

    // Members are destroyed in reverse order: the lifespan ends first, then the plug-ins, the
    // handler, the generator and the application. Keep this order, since the later ones are built
    // from the earlier ones.
    vesk_core::http::HttpApplication app;
    vesk_server_plugins::handler::mcp::McpGenerator generator;
    std::unique_ptr<vesk_server_plugins::handler::mcp::McpFastApiHandler> handler;
    std::vector<std::unique_ptr<vesk_core::plugin::Plugin>> plugins;
    std::optional<vesk_server_plugins::handler::mcp::McpLifespan> lifespan;
};

}  // namespace mcp_fixture
