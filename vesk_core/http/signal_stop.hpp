#pragma once
// Graceful stop on SIGINT / SIGTERM for a long-running command. Construct it before any
// other thread starts: it blocks the two signals in the calling thread, so every thread
// made afterwards inherits the mask and only the waiting thread here receives them.
// The first signal calls on_signal (e.g. HttpApplication::stop); a second one ends the
// process at once, for an operator who does not want to wait for open connections.
#include <atomic>
#include <functional>
#include <thread>

namespace vesk_core::http {

class StopOnSignals {
public:
    explicit StopOnSignals(std::function<void()> on_signal);
    ~StopOnSignals();
    StopOnSignals(const StopOnSignals&) = delete;
    StopOnSignals& operator=(const StopOnSignals&) = delete;

    // The signal that arrived, or 0.
    int received() const noexcept { return received_; }

private:
    std::function<void()> on_signal_;
    std::atomic<int> received_{0};
    std::atomic<bool> closing_{false};
    std::thread waiter_;
};

}  // namespace vesk_core::http
