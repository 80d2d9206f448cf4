// A plug-in whose routes arrive after construction (remote tools): its server is
// mounted at once and serves no tools until loading has finished; then each loaded
// route is a tool, once. A plug-in whose loading fails keeps an empty server.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "vesk_core/http/http_application.hpp"
#include "vesk_server_plugins/handler/handler.hpp"
#include "vesk_server_plugins/handler/mcp/mcp_fastapi_handler.hpp"
#include "vesk_server_plugins/handler/remote_plugin.hpp"

namespace {

namespace h = vesk_server_plugins::handler;
namespace mcp = vesk_server_plugins::handler::mcp;
using vesk_core::Json;

class RemoteToolsPlugin : public vesk_core::plugin::Plugin, public h::DeferredRoutes {
public:
    using bound_handler = h::HttpHandler;
    RemoteToolsPlugin(const vesk_core::plugin::PluginContext& context, bool loads, std::shared_future<void> gate)
        : Plugin(context), loads_(loads), gate_(std::move(gate)) {
        injected<h::Router>()->get("/integrations")(h::route("integrations", {}, [] { return Json(); }));
    }
    bool ensure_tools_loaded() override {
        gate_.wait();  // the remote server answers when the test says so
        if (!loads_) return false;
        injected<h::Router>()->post("/search")(h::route("search", "Remote tool: search", [] { return Json("found"); }));
        loaded_ = true;
        return true;
    }
    bool tools_held() const override { return loaded_; }

private:
    std::atomic<bool> loaded_{false};
    bool loads_;
    std::shared_future<void> gate_;
};

vesk_core::plugin::PluginClass remote_class(const char* name, bool loads, std::shared_future<void> gate) {
    return vesk_core::plugin::PluginClass{
        {name, "1", ""}, std::type_index(typeid(h::HttpHandler)),
        [loads, gate](const vesk_core::plugin::PluginContext& context) -> std::unique_ptr<vesk_core::plugin::Plugin> {
            return std::make_unique<RemoteToolsPlugin>(context, loads, gate);
        }};
}

Json call_search(vesk_core::http::HttpApplication& app) {
    vesk_core::http::Request request("POST", "/hub/mcp");
    request.add_header("Content-Type", "application/json");
    request.add_header("Accept", "application/json, text/event-stream");
    request.set_body(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"hub_search","arguments":{}}})");
    return Json::parse(app.handle(request).body());
}

TEST(DeferredTools, ServersAreMountedAtOnceAndGetTheirToolsOnceLoaded) {
    vesk_core::http::HttpApplication app;
    mcp::McpGenerator generator;
    std::promise<void> answer;
    const std::shared_future<void> gate = answer.get_future().share();
    const std::vector<vesk_core::plugin::PluginClass> classes = {remote_class("hub", true, gate),
                                                                 remote_class("broken", false, gate)};
    generator.generate_fastmcp(classes);
    const auto lifespan = generator.lifespan();
    std::vector<std::unique_ptr<vesk_core::plugin::Plugin>> plugins;
    {
        mcp::McpFastApiHandler handler(app, generator.mcps());
        plugins = vesk_core::plugin::load_plugins(classes, {}, {&handler});

        // Mounted, serving, and no tool before the remote side has answered.
        for (const char* name : {"hub", "broken"}) {
            EXPECT_TRUE(generator.mcps()->at(name)->tool_names().empty()) << name;
        }
        EXPECT_EQ(call_search(app).at("error").at("code"), -32602);  // unknown tool
        answer.set_value();
    }  // the handler waits for its loads

    EXPECT_EQ(generator.mcps()->at("hub")->tool_names(), std::vector<std::string>{"hub_search"});
    EXPECT_TRUE(generator.mcps()->at("broken")->tool_names().empty());
    EXPECT_EQ(call_search(app).at("result").at("structuredContent"), Json::parse(R"({"data": "found", "meta": null})"));
}

}  // namespace
