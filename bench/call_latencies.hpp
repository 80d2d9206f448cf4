#pragma once
// The latencies of one benchmark thread's calls and the counters the MCP peer
// benchmarks report: calls per second over all threads and the p99 of each thread,
// averaged over the threads, and the server's CPU seconds per 1,000 calls.
#include <benchmark/benchmark.h>

#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "bench/pinned_processes.hpp"

namespace vesk_bench {

class CallLatencies {
public:
    using Clock = std::chrono::steady_clock;

    void add(Clock::duration took) { samples_.push_back(took); }
    double percentile_ms(double share) {
        if (samples_.empty()) return 0;
        std::sort(samples_.begin(), samples_.end());
        const auto index = std::min(samples_.size() - 1, static_cast<std::size_t>(samples_.size() * share));
        return std::chrono::duration<double, std::milli>(samples_[index]).count();
    }
    double p99_ms() { return percentile_ms(0.99); }

    void report(benchmark::State& state) {
        state.counters["calls/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
        state.counters["p50_ms"] = benchmark::Counter(percentile_ms(0.5), benchmark::Counter::kAvgThreads);
        state.counters["p99_ms"] = benchmark::Counter(p99_ms(), benchmark::Counter::kAvgThreads);
    }

private:
    std::vector<Clock::duration> samples_;
};

// The CPU seconds a server process spent per 1,000 calls of one benchmark run, read by the
// run's first thread before and after its loop (the threads start and stop together).
class ServerCpu {
public:
    ServerCpu(benchmark::State& state, pid_t server) : state_(state), server_(server) {
        if (state.thread_index() == 0) before_ = cpu_seconds(server);
    }
    void report() {
        if (state_.thread_index() != 0 || state_.iterations() == 0) return;
        const double calls = static_cast<double>(state_.iterations()) * state_.threads();
        state_.counters["cpu_s_per_1k"] = (cpu_seconds(server_) - before_) * 1000 / calls;
    }

private:
    benchmark::State& state_;
    pid_t server_;
    double before_ = 0;
};

}  // namespace vesk_bench
