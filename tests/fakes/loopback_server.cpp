#include "fakes/loopback_server.hpp"

#include <sys/socket.h>

#include <chrono>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace vesk_test {

int serve_on_loopback(httplib::Server& server, std::thread& thread, const std::string& what) {
    // The library listens with a backlog of 5: a burst of callers opening connections at
    // once overflows it, and each dropped SYN costs the caller a 1 s retransmission. The
    // bound socket is caught here and listened on again with the system's widest backlog.
    // Headers and body leave in separate writes: without TCP_NODELAY, Nagle's rule and the
    // client's delayed acknowledgement add 40 ms to every kept-alive answer.
    server.set_tcp_nodelay(true);
    socket_t bound = INVALID_SOCKET;
    server.set_socket_options([&bound](socket_t sock) {
        httplib::default_socket_options(sock);
        bound = sock;
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    server.set_socket_options(httplib::default_socket_options);
    if (port <= 0) throw std::runtime_error(what + " cannot bind to loopback");
    if (bound != INVALID_SOCKET) ::listen(bound, SOMAXCONN);
    thread = std::thread([&server] { server.listen_after_bind(); });
    // This httplib has no readiness wait; listen_after_bind flips is_running once it accepts.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server.is_running()) {
        if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error(what + " did not start");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return port;
}

void stop_loopback(httplib::Server& server, std::thread& thread) {
    server.stop();
    if (thread.joinable()) thread.join();
}

void answer_oauth_error(httplib::Response& response, int status, const std::string& code,
                        const std::string& description) {
    response.status = status;
    response.set_content(nlohmann::json{{"error", code}, {"error_description", description}}.dump(),
                         "application/json; charset=UTF-8");
}

}  // namespace vesk_test
