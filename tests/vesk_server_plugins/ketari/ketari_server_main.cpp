// The fake ketari HR service as a program, for the Node tests and by hand: prints
// "ketari fake on http://127.0.0.1:<port>" and serves until SIGTERM or SIGINT. It is
// steered through its /_fake/ routes (tests/fakes/ketari_server.cpp).
#include <signal.h>

#include <cstdio>
#include <iostream>

#include "fakes/ketari_server.hpp"

int main() {
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    // Blocked before the server's threads start, so only sigwait below receives them.
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    vesk_test::FakeKetariServer server;
    std::cout << "ketari fake on " << server.base_url() << std::endl;
    int received = 0;
    sigwait(&stop_signals, &received);
    return 0;
}
