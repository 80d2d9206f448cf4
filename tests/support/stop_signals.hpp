#pragma once
// For the fakes run as programs: SIGTERM and SIGINT blocked from construction on (make
// this before any server thread starts, so the threads inherit the mask and only wait()
// receives them), then wait() returns once one arrives.
#include <signal.h>

namespace vesk_test {

class StopSignals {
public:
    StopSignals();
    void wait();

private:
    sigset_t signals_{};
};

}  // namespace vesk_test
