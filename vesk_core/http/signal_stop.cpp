#include "vesk_core/http/signal_stop.hpp"

#include <pthread.h>

#include <csignal>
#include <cstdlib>

#include "vesk_core/log/log.hpp"

namespace vesk_core::http {
namespace {

sigset_t stop_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

}  // namespace

StopOnSignals::StopOnSignals(std::function<void()> on_signal) : on_signal_(std::move(on_signal)) {
    const sigset_t set = stop_signals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    waiter_ = std::thread([this, set] {
        for (;;) {
            int signal = 0;
            if (sigwait(&set, &signal) != 0) continue;
            if (closing_) return;
            if (received_.exchange(signal) != 0) {
                log::root().warn("Second stop signal: exiting without waiting for open requests.");
                std::_Exit(128 + signal);
            }
            log::root().info("Received signal {}: stopping.", signal);
            if (on_signal_) on_signal_();
        }
    });
}

StopOnSignals::~StopOnSignals() {
    closing_ = true;
    pthread_kill(waiter_.native_handle(), SIGTERM);
    waiter_.join();
}

}  // namespace vesk_core::http
