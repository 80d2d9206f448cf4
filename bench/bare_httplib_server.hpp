#pragma once
// The bare cpp-httplib server the load benchmark measures beside the application: the
// tuning the host used before its own engine (thread per connection, TCP_NODELAY,
// keep-alive, a wide listen backlog), so the figures stay comparable across changes.
#include <httplib.h>
#include <sys/socket.h>

#include <csignal>

#include "vesk_core/http/server_settings.hpp"

namespace vesk_bench {

class BareHttplibServer : public httplib::Server {
public:
    explicit BareHttplibServer(const vesk_core::http::ServerSettings& settings) {
        std::signal(SIGPIPE, SIG_IGN);  // a peer gone mid-answer must fail the write only
        const std::size_t threads = settings.threads;
        // The library takes ownership of the queue it is handed and deletes it.
        new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
        set_tcp_nodelay(true);
        set_socket_options([](socket_t sock) {
            int yes = 1;
            ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        });
        set_keep_alive_max_count(settings.keep_alive_max_count);
        set_keep_alive_timeout(5);
        set_read_timeout(settings.read_timeout_seconds, 0);
        set_write_timeout(settings.write_timeout_seconds, 0);
        set_payload_max_length(settings.max_body_bytes);
    }

    // Binds a free loopback port and widens the listen backlog (the library's is 5, which
    // drops the SYNs of a load generator opening many connections at once).
    int bind_loopback() {
        const int port = bind_to_any_port("127.0.0.1");
        if (port > 0 && svr_sock_ != INVALID_SOCKET) ::listen(svr_sock_, SOMAXCONN);
        return port;
    }
};

}  // namespace vesk_bench
