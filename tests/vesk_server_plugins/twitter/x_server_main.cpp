// The fake X as a program, for the Node tests and by hand: prints
// "x fake on http://127.0.0.1:<port>" and serves until SIGTERM or SIGINT. It is steered
// through its /_fake/ routes (tests/fakes/x_server.cpp).
#include <iostream>

#include "fakes/x_server.hpp"
#include "support/stop_signals.hpp"

int main() {
    vesk_test::StopSignals stop;
    vesk_test::FakeXServer server(true);
    std::cout << "x fake on " << server.base_url() << std::endl;
    stop.wait();
    return 0;
}
