// The plug-in framework per request, without the network: a route's result wrapped into
// the envelope (snake-case keys, field selection), and a whole request through
// FastApiHttpHandler's endpoint (headers, key check, body model, handler, envelope).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "vesk_core/http/http_application.hpp"
#include "vesk_core/plugin/plugin.hpp"
#include "vesk_server_plugins/handler/auth/api_key.hpp"
#include "vesk_server_plugins/handler/handler.hpp"
#include "vesk_server_plugins/handler/response.hpp"

namespace {

namespace h = vesk_server_plugins::handler;
namespace m = vesk_server_plugins::handler::model;
using vesk_core::Json;

struct ListRequest : h::BaseRequestModel {
    std::string owner;
    int per_page = 0;
    static constexpr auto fields = m::fields<h::BaseRequestModel>(
        m::field(&ListRequest::owner, "owner"), m::field(&ListRequest::per_page, "per_page").default_value(30).ge(1));
};

// A GitHub-like page of 30 items with camel-case keys.
Json sample_page() {
    Json items = Json::array();
    for (int i = 0; i < 30; ++i) {
        items.push_back({{"number", i},
                         {"title", "Issue number " + std::to_string(i)},
                         {"htmlUrl", "https://example.com/issues/" + std::to_string(i)},
                         {"createdAt", "2024-01-01T00:00:00Z"},
                         {"user", {{"login", "mona"}, {"avatarUrl", "https://example.com/a.png"}}},
                         {"labels", {{{"name", "bug"}, {"colorCode", "ff0000"}}}}});
    }
    return items;
}

class BenchPlugin : public vesk_core::plugin::Plugin {
public:
    using bound_handler = h::HttpHandler;
    explicit BenchPlugin(const vesk_core::plugin::PluginContext& context) : Plugin(context) {
        auto& router = *injected<h::Router>();
        router.post("/list")(h::route("list", "List.", [this](const ListRequest&, const h::ExposedDefaultHeaders&) {
            return std::make_pair(page, h::PaginationMeta(1, 30, 30));
        }));
        router.get("/ping")(h::route("ping", "Ping.", [] { return Json{{"ok", true}}; }));
    }
    Json page = sample_page();
};

void BM_WrapPage(benchmark::State& state) {
    const bool select = state.range(0) != 0;
    auto handler = h::route("list", {}, [page = sample_page()](const ListRequest&) {
        return std::make_pair(page, h::PaginationMeta(1, 30, 30));
    });
    ListRequest request;
    if (select) request.response_fields = std::vector<std::string>{"number", "title"};
    const auto wrapped = h::HttpHandler::wrap_response(handler);
    for (auto _ : state) {
        auto arguments = handler->make_arguments();
        arguments.values[0] = request;
        auto response = wrapped(arguments);
        benchmark::DoNotOptimize(response);
    }
}
BENCHMARK(BM_WrapPage)->Arg(0)->Arg(1);

struct Host {
    Host() : handler(app, "/connectors/", std::make_shared<h::auth::ApiKeyAuthenticationSchema>()) {
        setenv("VESK_WHITELISTED_KEYS", "bench-key", 1);
        const vesk_core::plugin::PluginClass bench_class{
            {"bench", "1", "Bench."},
            std::type_index(typeid(h::HttpHandler)),
            [](const vesk_core::plugin::PluginContext& context) -> std::unique_ptr<vesk_core::plugin::Plugin> {
                return std::make_unique<BenchPlugin>(context);
            }};
        plugins = vesk_core::plugin::load_plugins({bench_class}, {}, {&handler});
    }
    vesk_core::http::HttpApplication app;
    h::FastApiHttpHandler handler;
    std::vector<std::unique_ptr<vesk_core::plugin::Plugin>> plugins;
};

void BM_EndpointListRequest(benchmark::State& state) {
    Host host;
    const std::string body = R"({"owner": "octo", "per_page": 30})";
    for (auto _ : state) {
        vesk_core::http::Request request("POST", "/connectors/bench/list");
        request.add_header("X-Api-Key", "bench-key").add_header("Content-Type", "application/json").set_body(body);
        auto response = host.app.handle(request);
        benchmark::DoNotOptimize(response);
    }
}
BENCHMARK(BM_EndpointListRequest);

void BM_EndpointPing(benchmark::State& state) {
    Host host;
    for (auto _ : state) {
        vesk_core::http::Request request("GET", "/connectors/bench/ping");
        request.add_header("X-Api-Key", "bench-key");
        auto response = host.app.handle(request);
        benchmark::DoNotOptimize(response);
    }
}
BENCHMARK(BM_EndpointPing);

}  // namespace

BENCHMARK_MAIN();
