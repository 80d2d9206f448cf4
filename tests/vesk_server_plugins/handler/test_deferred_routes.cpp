// A plug-in whose routes arrive later (remote tools): registered at once, and again with
// the new routes once its tools have loaded; nothing more when loading fails.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "fixture_plugin.hpp"
#include "vesk_core/http/http_application.hpp"
#include "vesk_server_plugins/handler/fastapi.hpp"
#include "vesk_server_plugins/handler/remote_plugin.hpp"

namespace vesk_test::fixture {
namespace {

class ToolPlugin : public vesk_core::plugin::Plugin, public h::DeferredRoutes {
public:
    using bound_handler = h::HttpHandler;
    ToolPlugin(const vesk_core::plugin::PluginContext& context, bool loads) : Plugin(context), loads_(loads) {
        injected<h::Router>()->get("/integrations")(h::route("integrations", {}, [] { return Json(); }));
    }
    bool ensure_tools_loaded() override {
        if (!loads_) return false;
        injected<h::Router>()->post("/search")(h::route("search", "Remote tool: search", [] { return Json("found"); }));
        loaded_ = true;
        return true;
    }
    bool tools_held() const override { return loaded_; }

private:
    std::atomic<bool> loaded_{false};
    bool loads_;
};

vesk_core::plugin::PluginClass tool_class(const char* name, bool loads) {
    return vesk_core::plugin::PluginClass{
        {name, "1", ""}, std::type_index(typeid(h::HttpHandler)),
        [loads](const vesk_core::plugin::PluginContext& context) -> std::unique_ptr<vesk_core::plugin::Plugin> {
            return std::make_unique<ToolPlugin>(context, loads);
        }};
}

// The endpoints under one plug-in's prefix, in the order the application holds them.
// Loads run beside the start-up of later plug-ins, so only the order within a plug-in
// is fixed: what it held at once, then what its loaded tools added.
std::vector<std::string> endpoint_paths(const vesk_core::http::HttpApplication& app, const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& endpoint : app.endpoints()) {
        if (endpoint.path_template.rfind(prefix, 0) == 0) out.push_back(endpoint.method + " " + endpoint.path_template);
    }
    return out;
}

TEST(DeferredRoutes, ToolRoutesJoinOnceLoaded) {
    vesk_core::http::HttpApplication app;
    std::vector<std::unique_ptr<vesk_core::plugin::Plugin>> plugins;
    {
        h::FastApiHttpHandler handler(app, "/connectors/");
        plugins = vesk_core::plugin::load_plugins({tool_class("hub", true), tool_class("broken", false)}, {}, {&handler});
    }  // the handler waits for its loaders
    EXPECT_EQ(app.endpoints().size(), 3u);  // a route registered twice is one endpoint
    EXPECT_EQ(endpoint_paths(app, "/connectors/hub/"),
              (std::vector<std::string>{"GET /connectors/hub/integrations", "POST /connectors/hub/search"}));
    EXPECT_EQ(endpoint_paths(app, "/connectors/broken/"), (std::vector<std::string>{"GET /connectors/broken/integrations"}));
    vesk_core::http::Request request("POST", "/connectors/hub/search");
    EXPECT_EQ(Json::parse(app.handle(request).body()), Json::parse(R"({"data": "found", "meta": null})"));
}

// A remote server that is down for the first `failures` loads, then answers.
class LateToolPlugin : public vesk_core::plugin::Plugin, public h::DeferredRoutes {
public:
    using bound_handler = h::HttpHandler;
    LateToolPlugin(const vesk_core::plugin::PluginContext& context, int failures)
        : Plugin(context), failures_(failures) {}
    bool ensure_tools_loaded() override {
        ++tries_;
        if (tries_ <= failures_) return false;
        injected<h::Router>()->post("/search")(h::route("search", "Remote tool: search", [] { return Json("found"); }));
        loaded_ = true;
        return true;
    }
    bool tools_held() const override { return loaded_; }
    int tries() const { return tries_; }

private:
    int failures_;
    std::atomic<int> tries_{0};
    std::atomic<bool> loaded_{false};
};

TEST(DeferredRoutes, ALoadThatFailedIsTriedAgainAndItsRoutesJoinWithoutARestart) {
    vesk_core::http::HttpApplication app;
    h::FastApiHttpHandler handler(app, "/connectors/");
    const vesk_core::plugin::PluginClass late{
        {"late", "1", ""}, std::type_index(typeid(h::HttpHandler)),
        [](const vesk_core::plugin::PluginContext& context) -> std::unique_ptr<vesk_core::plugin::Plugin> {
            return std::make_unique<LateToolPlugin>(context, 2);
        }};
    const auto plugins = vesk_core::plugin::load_plugins({late}, {}, {&handler});
    handler.wait_for_loads();  // the first try, which failed: nothing yet, and the wait is over
    const auto& plugin = dynamic_cast<const LateToolPlugin&>(*plugins.front());
    EXPECT_EQ(plugin.tries(), 1);
    EXPECT_TRUE(endpoint_paths(app, "/connectors/late/").empty());

    // Tried again after 2 s and then 4 s: the third try loads.
    const auto started = std::chrono::steady_clock::now();
    while (endpoint_paths(app, "/connectors/late/").empty() && std::chrono::steady_clock::now() - started < std::chrono::seconds(15)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(endpoint_paths(app, "/connectors/late/"), (std::vector<std::string>{"POST /connectors/late/search"}));
    EXPECT_EQ(plugin.tries(), 3);
    vesk_core::http::Request request("POST", "/connectors/late/search");
    EXPECT_EQ(app.handle(request).status(), 200);
    handler.stop_loads();
}

}  // namespace
}  // namespace vesk_test::fixture
