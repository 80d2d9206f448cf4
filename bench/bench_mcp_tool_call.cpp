// The cost of one MCP tools/call against the same route served as a plain enveloped
// HTTP route, in process (Google Benchmark), and the server that bench/mcp_load.sh puts
// under load over loopback:
//   bench_mcp_tool_call                 the in-process benchmarks
//   bench_mcp_tool_call --serve         serves POST /fixture/mcp (tool fixture_echo) and
//                                       POST /connectors/fixture/echo on a free loopback
//                                       port, prints "PORT=<port>", stops when standard
//                                       input closes or after VESK_BENCH_SERVE_SECONDS
#include <benchmark/benchmark.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "vesk_core/cli/serving_start.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_core/http/http_application.hpp"
#include "vesk_core/plugin/plugin.hpp"
#include "vesk_server_plugins/handler/auth/api_key.hpp"
#include "vesk_server_plugins/handler/fastapi.hpp"
#include "vesk_server_plugins/handler/header.hpp"
#include "vesk_server_plugins/handler/mcp/mcp_fastapi_handler.hpp"
#include "vesk_server_plugins/handler/model.hpp"
#include "vesk_server_plugins/handler/route.hpp"
#include "vesk_server_plugins/handler/router.hpp"

namespace {

using vesk_core::Json;
namespace handler = vesk_server_plugins::handler;
namespace model = vesk_server_plugins::handler::model;

constexpr const char* kKey = "bench-key";

struct EchoRequest : handler::BaseRequestModel {
    std::string message;
    static constexpr auto fields =
        model::fields<handler::BaseRequestModel>(model::field(&EchoRequest::message, "message"));
};

class BenchPlugin : public vesk_core::plugin::Plugin {
public:
    using bound_handler = handler::HttpHandler;
    explicit BenchPlugin(const vesk_core::plugin::PluginContext& context) : Plugin(context) {
        injected<handler::Router>()->post("/echo")(handler::route(
            "echo", "Gives the message back.",
            [](const EchoRequest& request, const handler::ExposedDefaultHeaders&) {
                return Json{{"message", request.message}};
            }));
    }
};

vesk_core::plugin::PluginClass bench_plugin_class() {
    return {vesk_core::plugin::PluginInfo{"fixture", "1.0.0", "Benchmark plug-in."},
            std::type_index(typeid(handler::HttpHandler)),
            [](const vesk_core::plugin::PluginContext& context) -> std::unique_ptr<vesk_core::plugin::Plugin> {
                return std::make_unique<BenchPlugin>(context);
            }};
}

// The plug-in served both ways on one application.
struct BenchHost {
    explicit BenchHost(vesk_core::http::ServerSettings settings = {}) : app(settings) {
        // As `vesk serve` starts, so that the allocator runs as it does there.
        vesk_core::cli::apply_serving_settings(app.settings(), app.settings().running_workers + app.settings().io_threads);
        ::setenv("VESK_WHITELISTED_KEYS", kKey, 1);
        auto schema = std::make_shared<handler::auth::ApiKeyAuthenticationSchema>();
        generator.generate_fastmcp({bench_plugin_class()});
        http = std::make_unique<handler::FastApiHttpHandler>(app, "/connectors/", schema);
        mcp = std::make_unique<handler::mcp::McpFastApiHandler>(app, generator.mcps(), "/connectors/", schema);
        plugins = vesk_core::plugin::load_plugins({bench_plugin_class()}, {}, {http.get(), mcp.get()});
        lifespan.emplace(generator.lifespan());
    }

    vesk_core::http::HttpApplication app;
    handler::mcp::McpGenerator generator;
    std::unique_ptr<handler::FastApiHttpHandler> http;
    std::unique_ptr<handler::mcp::McpFastApiHandler> mcp;
    std::vector<std::unique_ptr<vesk_core::plugin::Plugin>> plugins;
    std::optional<handler::mcp::McpLifespan> lifespan;
};

vesk_core::http::Request make_request(const char* path, std::string body) {
    vesk_core::http::Request request("POST", path);
    request.add_header("Content-Type", "application/json")
        .add_header("Accept", "application/json, text/event-stream")
        .add_header("X-Api-Key", kKey);
    request.set_body(std::move(body));
    return request;
}

void BM_McpToolsCall(benchmark::State& state) {
    BenchHost host;
    const std::string body =
        R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"fixture_echo","arguments":{"request":{"message":"hi"}}}})";
    for (auto _ : state) {
        auto request = make_request("/fixture/mcp", body);
        auto response = host.app.handle(request);
        if (response.status() != 200) state.SkipWithError("tools/call failed");
        benchmark::DoNotOptimize(response);
    }
}
BENCHMARK(BM_McpToolsCall);

void BM_EnvelopedHttpRoute(benchmark::State& state) {
    BenchHost host;
    for (auto _ : state) {
        auto request = make_request("/connectors/fixture/echo", R"({"message":"hi"})");
        auto response = host.app.handle(request);
        if (response.status() != 200) state.SkipWithError("route failed");
        benchmark::DoNotOptimize(response);
    }
}
BENCHMARK(BM_EnvelopedHttpRoute);

void BM_McpToolsList(benchmark::State& state) {
    BenchHost host;
    const std::string body = R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})";
    for (auto _ : state) {
        auto request = make_request("/fixture/mcp", body);
        benchmark::DoNotOptimize(host.app.handle(request));
    }
}
BENCHMARK(BM_McpToolsList);

int serve() {
    auto settings = vesk_core::http::ServerSettings::from_config(vesk_core::ConfigService());
    BenchHost host(settings);
    const int port = host.app.start("127.0.0.1", 0);
    std::cout << "PORT=" << port << std::endl;
    const char* seconds = std::getenv("VESK_BENCH_SERVE_SECONDS");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds ? std::atoi(seconds) : 900);
    char buffer[64];
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (::poll(&input, 1, 200) > 0 && ::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) break;
    }
    host.app.stop();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--serve") == 0) return serve();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
