// The fake E2B sandbox service as a program, for the Node tests and by hand: prints
// "e2b fake on http://127.0.0.1:<port>" and serves until SIGTERM or SIGINT. It is
// steered through its /_fake/ routes (tests/fakes/e2b_server.cpp).
#include <iostream>

#include "fakes/e2b_server.hpp"
#include "support/stop_signals.hpp"

int main() {
    vesk_test::StopSignals stop;
    vesk_test::FakeE2BServer server;
    std::cout << "e2b fake on " << server.base_url() << std::endl;
    stop.wait();
    return 0;
}
