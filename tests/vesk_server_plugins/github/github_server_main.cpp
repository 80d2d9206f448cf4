// The fake GitHub as a program, for the Node tests and by hand: prints
// "github fake on http://127.0.0.1:<port>" and serves until SIGTERM or SIGINT. It is
// steered through its /_fake/ routes (tests/fakes/github_server.cpp).
#include <iostream>

#include "fakes/github_server.hpp"
#include "support/stop_signals.hpp"

int main() {
    vesk_test::StopSignals stop;
    vesk_test::FakeGithubServer server;
    std::cout << "github fake on " << server.base_url() << std::endl;
    stop.wait();
    return 0;
}
