// New outbound connections under a steady load: `in_flight` callers each send the same
// GitHub REST call to the fake GitHub (plain HTTP, kept-alive connections) back to back
// for a warm-up second and three 5 s windows, with the pool keeping at most `idle` idle
// connections. Counters: the most and the fewest new connections the fake accepted in a
// 5 s window after the warm-up, and calls/s. A pool that keeps fewer idle connections than
// the calls in flight closes connections on return and opens others on the next call.
//
//   bench_outbound_steady_load --benchmark_filter='idle:64/'    the bound of 64
//   bench_outbound_steady_load --benchmark_filter='idle:1024/'  today's default
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "fakes/github_server.hpp"
#include "vesk_core/http_client/http_client.hpp"
#include "vesk_core/http_client/outbound_options.hpp"

namespace {

namespace hc = vesk_core::http_client;

void BM_SteadyLoad(benchmark::State& state) {
    const auto idle = static_cast<std::size_t>(state.range(0));
    const auto in_flight = static_cast<std::size_t>(state.range(1));
    vesk_test::FakeGithubServer github{vesk_test::FakeGithubOptions{
        .tls = false, .keep_alive = true, .record = false, .threads = in_flight + 16}};
    github.add_repository("octo", "hello");
    const std::string token = github.issue_token("octocat");
    hc::use_outbound_options({.idle_connections_per_host = idle});
    hc::HttpRequest request{.url = github.base_url() + "/repos/octo/hello"};
    request.header("Authorization", "Bearer " + token);

    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::atomic<std::size_t> calls{0};
        std::vector<std::thread> callers;
        for (std::size_t i = 0; i < in_flight; ++i) {
            callers.emplace_back([&] {
                while (!stop.load(std::memory_order_relaxed)) {
                    if (hc::send(request).status == 200) calls.fetch_add(1, std::memory_order_relaxed);
                }
            });
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
        std::vector<std::size_t> windows;
        std::size_t seen = github.connection_count();
        const std::size_t calls_before = calls.load();
        const auto began = std::chrono::steady_clock::now();
        for (int window = 0; window < 3; ++window) {
            std::this_thread::sleep_for(std::chrono::seconds(5));
            const std::size_t now = github.connection_count();
            windows.push_back(now - seen);
            seen = now;
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        const std::size_t measured_calls = calls.load() - calls_before;
        stop = true;
        for (auto& caller : callers) caller.join();
        state.counters["new_per_5s_max"] = static_cast<double>(*std::max_element(windows.begin(), windows.end()));
        state.counters["new_per_5s_min"] = static_cast<double>(*std::min_element(windows.begin(), windows.end()));
        state.counters["calls_per_s"] = static_cast<double>(measured_calls) / seconds;
    }
    hc::use_outbound_options({});
}
BENCHMARK(BM_SteadyLoad)
    ->ArgNames({"idle", "in_flight"})
    ->ArgsProduct({{64, 1024}, {64, 128, 256}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
