// The fake ACI.dev hub as a program, for the Node tests and by hand: prints
// "acidev fake on http://127.0.0.1:<port>" (the API is below /v1) and serves until
// SIGTERM or SIGINT, steered through its /_fake/ routes.
#include <iostream>

#include "fakes/acidev_server.hpp"
#include "support/stop_signals.hpp"

int main() {
    vesk_test::StopSignals stop;
    vesk_test::FakeAcidevServer server;
    server.serve_control_routes();
    const std::string api = server.base_url();
    std::cout << "acidev fake on " << api.substr(0, api.size() - 3) << std::endl;
    stop.wait();
    return 0;
}
