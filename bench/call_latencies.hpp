#pragma once
// The latencies of one benchmark thread's calls and the counters the MCP peer
// benchmarks report: calls per second over all threads and the p99 of each thread,
// averaged over the threads.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace vesk_bench {

class CallLatencies {
public:
    using Clock = std::chrono::steady_clock;

    void add(Clock::duration took) { samples_.push_back(took); }
    double p99_ms() {
        if (samples_.empty()) return 0;
        std::sort(samples_.begin(), samples_.end());
        const auto index = std::min(samples_.size() - 1, static_cast<std::size_t>(samples_.size() * 0.99));
        return std::chrono::duration<double, std::milli>(samples_[index]).count();
    }

    void report(benchmark::State& state) {
        state.counters["calls/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
        state.counters["p99_ms"] = benchmark::Counter(p99_ms(), benchmark::Counter::kAvgThreads);
    }

private:
    std::vector<Clock::duration> samples_;
};

}  // namespace vesk_bench
