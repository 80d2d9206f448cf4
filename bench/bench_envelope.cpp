// The plug-in framework per request, without the network: a route's result wrapped into
// the envelope (snake-case keys, field selection), and a whole request through
// FastApiHttpHandler's endpoint (headers, key check, body model, handler, envelope).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "bench/bench_plugin_host.hpp"

namespace {

using namespace vesk_bench;

// Argument 0 wraps the whole page, argument 1 selects only "number" and "title" from it. The
// handler returns a copy of its captured page on each call, so that copy is part of both times.
void BM_WrapPage(benchmark::State& state) {
    const bool select = state.range(0) != 0;
    auto handler = h::route("list", {}, [page = sample_page()](const ListRequest&) {
        return std::make_pair(page, h::PaginationMeta(1, 30, 30));
    });
    ListRequest request;
    if (select) request.response_fields = std::vector<std::string>{"number", "title"};
    const auto wrapped = h::HttpHandler::wrap_response(handler);
    for (auto _ : state) {
        // Arguments are made anew each turn, and the typed request is put straight into the first
        // slot, so no JSON body is parsed here.
        auto arguments = handler->make_arguments();
        arguments.values[0] = request;
        auto response = wrapped(arguments);
        benchmark::DoNotOptimize(response);
    }
}
BENCHMARK(BM_WrapPage)->Arg(0)->Arg(1);

// `app` must stay declared before `plugin`, which is built from it; destruction runs in reverse,
// so the application outlives the plug-in.
struct Host {
    vesk_core::http::HttpApplication app;
    vesk_bench::PluginHost plugin{app};
};

void BM_EndpointListRequest(benchmark::State& state) {
    Host host;
    const std::string body = R"({"owner": "octo", "per_page": 30})";
    for (auto _ : state) {
        // Building the request is inside the measured time, while the host is set up once before
        // the loop.
        vesk_core::http::Request request("POST", "/connectors/bench/list");
        request.add_header("X-Api-Key", kBenchKey).add_header("Content-Type", "application/json").set_body(body);
        auto response = host.app.handle(request);
        benchmark::DoNotOptimize(response);
    }
}
BENCHMARK(BM_EndpointListRequest);

// The same path through the application with a GET that carries the key but no body.
void BM_EndpointPing(benchmark::State& state) {
    Host host;
    for (auto _ : state) {
        vesk_core::http::Request request("GET", "/connectors/bench/ping");
        request.add_header("X-Api-Key", kBenchKey);
        auto response = host.app.handle(request);
        benchmark::DoNotOptimize(response);
    }
}
BENCHMARK(BM_EndpointPing);

}  // namespace

BENCHMARK_MAIN();
