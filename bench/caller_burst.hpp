#pragma once
// `callers` threads released together after a barrier, each making one call; the wall
// time from the release until the last call returned. The threads are started before
// the clock runs, so their start-up is not measured.
#include <atomic>
#include <barrier>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

namespace vesk_bench {

// The seconds the burst took, or nothing when a call returned false. `call` gets the
// caller's index (for per-caller clients made beforehand).
inline std::optional<double> timed_burst(int callers, const std::function<bool(int)>& call,
                                         std::chrono::steady_clock::time_point* released = nullptr) {
    std::barrier start(callers + 1);
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(callers));
    for (int i = 0; i < callers; ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            if (!call(i)) ++failed;
        });
    }
    start.arrive_and_wait();
    const auto began = std::chrono::steady_clock::now();
    if (released != nullptr) *released = began;
    for (auto& thread : threads) thread.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    if (failed > 0) return std::nullopt;
    return seconds;
}

}  // namespace vesk_bench
