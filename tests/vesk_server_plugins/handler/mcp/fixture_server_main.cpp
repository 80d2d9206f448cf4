// The fixture plug-in's MCP server over real HTTP, for the tests with the official MCP
// client (tests/node): serves on a free loopback port, prints
// "VESK_MCP_FIXTURE_PORT=<port>" and keeps serving until its standard input closes (the
// client's test ends) or VESK_MCP_FIXTURE_SECONDS pass (default 120), so a forgotten
// server never outlives its test run for long. VESK_LOG_LEVEL sets the log level.
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>

#include "mcp_test_host.hpp"
#include "vesk_core/log/log.hpp"

int main() {
    if (const char* level = std::getenv("VESK_LOG_LEVEL")) vesk_core::log::configure(level);
    const char* seconds_text = std::getenv("VESK_MCP_FIXTURE_SECONDS");
    const auto limit = std::chrono::seconds(seconds_text != nullptr ? std::atoi(seconds_text) : 120);

    mcp_fixture::McpTestHost host;
    const int port = host.app.start("127.0.0.1", 0);
    std::cout << "VESK_MCP_FIXTURE_PORT=" << port << std::endl;

    const auto deadline = std::chrono::steady_clock::now() + limit;
    char buffer[256];
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        const int ready = ::poll(&input, 1, 200);
        if (ready > 0 && ::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) break;  // closed
    }
    host.app.stop();
    return 0;
}
