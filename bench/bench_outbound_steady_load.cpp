// New outbound connections under a steady load: `in_flight` callers each send a GET to a
// loopback peer that keeps idle connections alive 5 s, as outside services do, again
// 20 ms after each answer as a server's callers do, until each has made a call and a
// second more, then for three 5 s windows, with the pool keeping at most `idle` idle connections. Counters: the most and
// the fewest new connections the peer saw in a 5 s window after the warm-up, and calls/s.
// A pool that keeps fewer idle connections than its callers need closes connections as
// they come back and opens others for the next calls.
//
//   bench_outbound_steady_load --benchmark_filter='idle:64/'    a bound of 64
//   bench_outbound_steady_load --benchmark_filter='idle:1024/'  the default
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fakes/loopback_server.hpp"
#include "vesk_core/http_client/http_client.hpp"
#include "vesk_core/http_client/outbound_options.hpp"

namespace {

namespace hc = vesk_core::http_client;

// Counts the connections its requests arrived on.
class CountingPeer {
public:
    explicit CountingPeer(std::size_t threads) {
        server_.set_keep_alive_max_count(1000000);
        // Long against a 20 ms pause, short enough that stopping waits little for the kept
        // connections.
        server_.set_keep_alive_timeout(5);
        server_.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
        server_.Get("/plain", [this](const httplib::Request& req, httplib::Response& res) {
            {
                const std::lock_guard lock(mutex_);
                ports_.insert(req.remote_port);
            }
            res.set_content(R"({"ok": true})", "application/json");
        });
        port_ = vesk_test::serve_on_loopback(server_, thread_, "the counting peer");
    }
    ~CountingPeer() { vesk_test::stop_loopback(server_, thread_); }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/plain"; }
    std::size_t connections() const {
        const std::lock_guard lock(mutex_);
        return ports_.size();
    }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::set<int> ports_;
};

void BM_SteadyLoad(benchmark::State& state) {
    const auto idle = static_cast<std::size_t>(state.range(0));
    const auto in_flight = static_cast<std::size_t>(state.range(1));
    CountingPeer peer(in_flight + 16);
    hc::use_outbound_options({.idle_connections_per_host = idle});
    const hc::HttpRequest request{.url = peer.url()};

    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::atomic<std::size_t> calls{0};
        std::atomic<std::size_t> started{0};  // callers past their first call
        std::vector<std::thread> callers;
        for (std::size_t i = 0; i < in_flight; ++i) {
            callers.emplace_back([&] {
                for (bool first = true; !stop.load(std::memory_order_relaxed); first = false) {
                    if (hc::send(request).status == 200) calls.fetch_add(1, std::memory_order_relaxed);
                    if (first) ++started;
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
            });
        }
        while (started.load() < in_flight) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::this_thread::sleep_for(std::chrono::seconds(1));
        std::vector<std::size_t> windows;
        std::size_t seen = peer.connections();
        const std::size_t calls_before = calls.load();
        const auto began = std::chrono::steady_clock::now();
        for (int window = 0; window < 3; ++window) {
            std::this_thread::sleep_for(std::chrono::seconds(5));
            const std::size_t now = peer.connections();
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
