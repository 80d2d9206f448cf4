// The HTTP application's costs.
//
// Without arguments: in-process micro-benchmarks of endpoint matching, the dispatcher and
// the JSON body rules.
// With --serve DIR: starts the load targets on loopback for bench/http_load.sh, writes
// any request bodies into DIR, prints one line per target
//   TARGET <name> <method> <url> <content-type or -> <body file or -> <X-Api-Key or ->
// then READY, and serves until SIGINT/SIGTERM. To measure another route, add a target in
// serve_targets().
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "bench/bare_httplib_server.hpp"
#include "bench/bench_plugin_host.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_core/http/http_application.hpp"
#include "vesk_core/http/json_body.hpp"
#include "vesk_core/http/request_parser.hpp"
#include "vesk_core/http/signal_stop.hpp"

namespace {

using vesk_core::Json;
using vesk_core::http::HttpApplication;
using vesk_core::http::Request;
using vesk_core::http::Response;

constexpr const char* kFixedBody = R"({"ok":true})";

const std::string& sample_json() {
    static const std::string text = [] {
        Json body = {{"query", "SELECT id, name FROM users WHERE id = :id"}, {"parameters", {{"id", 42}}}};
        body["response_fields"] = Json::array({"rows", "row_count"});
        Json items = Json::array();
        for (int i = 0; i < 20; ++i) items.push_back({{"index", i}, {"label", "item number " + std::to_string(i)}});
        body["items"] = items;
        return body.dump();
    }();
    return text;
}

// About the size of a host with every plug-in: a few hundred routes, a tenth templated.
void add_plugin_like_routes(HttpApplication& app) {
    const auto ok = [](Request&) { return Response::plain(kFixedBody, 200, "application/json"); };
    for (int plugin = 0; plugin < 12; ++plugin) {
        const std::string base = "/connectors/plugin" + std::to_string(plugin);
        for (int route = 0; route < 25; ++route) app.add_endpoint("POST", base + "/operation_" + std::to_string(route), ok);
        app.add_endpoint("GET", base + "/integrations/{user_identifier}", ok);
        app.add_endpoint("DELETE", base + "/integrations/{user_identifier}", ok);
        app.add_endpoint("POST", "/plugin" + std::to_string(plugin) + "/mcp", ok);
    }
}

void BM_HandleLiteralRoute(benchmark::State& state) {
    HttpApplication app;
    add_plugin_like_routes(app);
    for (auto _ : state) {
        Request request("POST", "/connectors/plugin7/operation_19");
        auto response = app.handle(request);
        benchmark::DoNotOptimize(response);
    }
}
BENCHMARK(BM_HandleLiteralRoute);

void BM_HandleTemplateRoute(benchmark::State& state) {
    HttpApplication app;
    add_plugin_like_routes(app);
    for (auto _ : state) {
        Request request("DELETE", "/connectors/plugin11/integrations/alice@example.com");
        auto response = app.handle(request);
        benchmark::DoNotOptimize(response);
    }
}
BENCHMARK(BM_HandleTemplateRoute);

void BM_HandleNotFound(benchmark::State& state) {
    HttpApplication app;
    add_plugin_like_routes(app);
    for (auto _ : state) {
        Request request("GET", "/connectors/plugin3/no_such_route");
        auto response = app.handle(request);
        benchmark::DoNotOptimize(response);
    }
}
BENCHMARK(BM_HandleNotFound);

void BM_ParseJsonBody(benchmark::State& state) {
    Request request("POST", "/x");
    request.add_header("Content-Type", "application/json").set_body(sample_json());
    for (auto _ : state) {
        auto parsed = vesk_core::http::parse_json_body(request, vesk_core::http::JsonLimits{.max_depth = vesk_core::http::kDefaultMaxJsonDepth});
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * sample_json().size()));
}
BENCHMARK(BM_ParseJsonBody);

void BM_ParseJsonUnchecked(benchmark::State& state) {  // the parser alone, for comparison
    for (auto _ : state) {
        auto parsed = Json::parse(sample_json());
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * sample_json().size()));
}
BENCHMARK(BM_ParseJsonUnchecked);

// One MCP tool call as libcurl sends it, read by the engine's parser as it arrives whole.
void BM_ParseToolCallRequest(benchmark::State& state) {
    const std::string body =
        R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"sql_query","arguments":)"
        R"({"query":"SELECT id, name FROM users WHERE id = 1"}}})";
    const std::string bytes = "POST /sql/mcp HTTP/1.1\r\nHost: 127.0.0.1:40123\r\n"
                              "X-Api-Key: vsk-0123456789abcdef0123456789abcdef:0123456789abcdef0123456789abcdef\r\n"
                              "Accept: application/json, text/event-stream\r\nContent-Type: application/json\r\n"
                              "Content-Length: " +
                              std::to_string(body.size()) + "\r\n\r\n" + body;
    vesk_core::http::RequestParser parser;
    for (auto _ : state) {
        parser.reset();
        parser.feed(bytes);
        if (parser.state() != vesk_core::http::RequestParser::State::Complete) state.SkipWithError("not read whole");
        benchmark::DoNotOptimize(parser.request());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ParseToolCallRequest);

struct Target {
    std::string name, method, path, content_type, body;
    int port;
    std::string api_key = {};
};

// What the framework answers for the bench plug-in's ping, so the bare route can send the
// very same bytes.
std::string enveloped_ping_bytes(HttpApplication& app) {
    Request request("GET", "/connectors/bench/ping");
    request.add_header("X-Api-Key", vesk_bench::kBenchKey);
    return app.handle(request).body();
}

int serve_targets(const std::string& dir) {
    std::mutex mutex;
    std::condition_variable stopped;
    bool stop = false;
    vesk_core::http::StopOnSignals on_signal([&] {
        std::lock_guard lock(mutex);
        stop = true;
        stopped.notify_all();
    });
    const auto settings = vesk_core::http::ServerSettings::from_config(vesk_core::ConfigService());

    HttpApplication app(settings);
    // (d) a trivial plug-in route through the whole framework: headers, API-key check, envelope.
    vesk_bench::PluginHost plugin_host(app);
    const std::string enveloped = enveloped_ping_bytes(app);

    // (a) the library alone, with the same tuning, sending what the enveloped route sends.
    vesk_bench::BareHttplibServer bare(settings);
    bare.Get("/bare", [&enveloped](const httplib::Request&, httplib::Response& res) {
        res.set_content(enveloped, "application/json");
    });
    const int bare_port = bare.bind_loopback();
    std::thread bare_thread([&] { bare.listen_after_bind(); });

    // (b) the same bytes through the application's dispatcher, among plug-in-like routes.
    add_plugin_like_routes(app);
    app.add_endpoint("GET", "/app/ping", [](Request&) { return Response::plain(kFixedBody, 200, "application/json"); });
    // (c) a JSON body read with the safety rules and a JSON answer, as the MCP endpoint does.
    app.add_endpoint("POST", "/app/echo", [&app](Request& request) {
        return Response::json({{"received", vesk_core::http::parse_json_body(request, app.settings().json_limits()).size()}});
    });
    const int app_port = app.start("127.0.0.1", 0);

    std::vector<Target> targets = {
        {"bare_httplib", "GET", "/bare", "", "", bare_port},
        {"app_dispatch", "GET", "/app/ping", "", "", app_port},
        {"app_json_post", "POST", "/app/echo", "application/json", sample_json(), app_port},
        {"enveloped_route", "GET", "/connectors/bench/ping", "", "", app_port, vesk_bench::kBenchKey},
    };
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const auto& t = targets[i];
        std::string body_file = "-";
        if (!t.body.empty()) {
            body_file = dir + "/body_" + std::to_string(i);
            std::ofstream(body_file) << t.body;
        }
        std::cout << "TARGET " << t.name << ' ' << t.method << " http://127.0.0.1:" << t.port << t.path << ' '
                  << (t.content_type.empty() ? "-" : t.content_type) << ' ' << body_file << ' '
                  << (t.api_key.empty() ? "-" : t.api_key) << '\n';
    }
    std::cout << "READY" << std::endl;

    std::unique_lock lock(mutex);
    stopped.wait(lock, [&] { return stop; });
    lock.unlock();
    app.stop();
    bare.stop();
    bare_thread.join();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--serve") return serve_targets(argv[2]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
