// A tool-hub app of 500 functions (8 properties each, a nested object and an array
// among them), served by the fake hub on loopback:
//   BM_FetchAndParseFunctions  the client fetching and parsing the same pages
//   BM_LoadToolHubPlugin       from initialising the plug-in on both handlers until all
//                              500 routes are endpoints and tools/list lists 500
// The target is at most 5x the first for the second.
#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "fakes/acidev_server.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_core/http/http_application.hpp"
#include "vesk_server_plugins/acidev/client.hpp"
#include "vesk_server_plugins/acidev/factory.hpp"
#include "vesk_server_plugins/handler/fastapi.hpp"
#include "vesk_server_plugins/handler/mcp/mcp_fastapi_handler.hpp"

namespace {

using vesk_core::Json;
constexpr int kFunctions = 500;

Json big_function(int i) {
    const std::string n = std::to_string(i);
    return Json{{"name", "BIG__FUNCTION_" + n},
                {"description", "Function number " + n + " of the big app."},
                {"input_schema",
                 {{"type", "object"},
                  {"properties",
                   {{"title", {{"type", "string"}, {"description", "A title."}}},
                    {"count", {{"type", "integer"}, {"default", 10}}},
                    {"ratio", {{"type", "number"}}},
                    {"enabled", {{"type", "boolean"}}},
                    {"tags", {{"type", "array"}, {"items", {{"type", "string"}}}}},
                    {"owner", {{"type", "object"},
                               {"properties", {{"login", {{"type", "string"}}}, {"id", {{"type", "integer"}}}}},
                               {"required", {"login"}}}},
                    {"extra", {{"type", "object"}}},
                    {"note", {{"type", {"string", "null"}}}}}},
                  {"required", {"title"}}}}};
}

vesk_test::FakeAcidevServer& hub() {
    static vesk_test::FakeAcidevServer server;  // one for the whole run
    static const bool filled = [] {
        server.add_app("BIG", {"no_auth"});
        for (int i = 0; i < kFunctions; ++i) server.add_function("BIG", big_function(i));
        return true;
    }();
    (void)filled;
    return server;
}

namespace h = vesk_server_plugins::handler;

// One host with the plug-in on both handlers, as `vesk serve` holds it.
struct LoadedHost {
    explicit LoadedHost(const vesk_core::plugin::PluginClass& plugin_class,
                        const vesk_core::plugin::PluginServices& services)
        : http(app, "/connectors/") {
        generator.generate_fastmcp({plugin_class});
        mcp = std::make_unique<h::mcp::McpFastApiHandler>(app, generator.mcps(), "/connectors/");
        plugins = vesk_core::plugin::load_plugins({plugin_class}, services, {&http, mcp.get()});
        http.wait_for_loads();
        mcp->wait_for_loads();
    }
    vesk_core::http::HttpApplication app;
    h::FastApiHttpHandler http;
    h::mcp::McpGenerator generator;
    std::unique_ptr<h::mcp::McpFastApiHandler> mcp;
    std::vector<std::unique_ptr<vesk_core::plugin::Plugin>> plugins;
};

void BM_FetchAndParseFunctions(benchmark::State& state) {
    const vesk_server_plugins::acidev::AcidevClient client(vesk_test::FakeAcidevServer::kApiKey, hub().base_url());
    for (auto _ : state) {
        const auto functions = client.search_functions(std::string("BIG"));
        if (functions.size() != kFunctions) throw std::runtime_error("the fake listed the wrong number");
        benchmark::DoNotOptimize(functions);
    }
}
BENCHMARK(BM_FetchAndParseFunctions)->Unit(benchmark::kMillisecond);

void BM_LoadToolHubPlugin(benchmark::State& state) {
    auto config = std::make_shared<vesk_core::ConfigService>();
    for (const auto& [name, value] : hub().settings()) config->set_override(name, value);
    vesk_core::plugin::PluginServices services;
    services.config = config;
    const auto plugin_class = vesk_server_plugins::acidev::AcidevPluginFactory::create_plugin_class("BIG");
    for (auto _ : state) {
        auto host = std::make_unique<LoadedHost>(plugin_class, services);
        std::size_t tool_routes = 0;
        for (const auto& endpoint : host->app.endpoints()) {
            tool_routes += endpoint.path_template.rfind("/connectors/big/function_", 0) == 0 ? 1 : 0;
        }
        const auto listed = host->generator.mcps()->at("big")->list_tools()["tools"].size();
        if (tool_routes != kFunctions || listed != kFunctions) throw std::runtime_error("not every tool loaded");
        state.PauseTiming();  // tearing down is not loading
        host.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadToolHubPlugin)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
