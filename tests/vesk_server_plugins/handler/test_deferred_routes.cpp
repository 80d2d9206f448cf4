// A plug-in whose routes arrive later (remote tools): registered at once, and again with
// the new routes once its tools have loaded; nothing more when loading fails.
#include <gtest/gtest.h>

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
        return true;
    }

private:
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

}  // namespace
}  // namespace vesk_test::fixture
