// The fake GitHub as a program, for the Node tests and by hand: prints
// "github fake on http://127.0.0.1:<port>" and serves until SIGTERM or SIGINT. It is
// steered through its /_fake/ routes (tests/fakes/github_server.cpp).
#include <signal.h>

#include <iostream>

#include "fakes/github_server.hpp"

int main() {
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    // Blocked before the server's threads start, so only sigwait below receives them.
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    vesk_test::FakeGithubServer server;
    std::cout << "github fake on " << server.base_url() << std::endl;
    int received = 0;
    sigwait(&stop_signals, &received);
    return 0;
}
