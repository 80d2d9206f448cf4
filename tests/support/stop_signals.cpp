#include "support/stop_signals.hpp"

#include <pthread.h>

namespace vesk_test {

StopSignals::StopSignals() {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGTERM);
    sigaddset(&signals_, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
}

void StopSignals::wait() {
    int received = 0;
    sigwait(&signals_, &received);
}

}  // namespace vesk_test
