#include "vesk_core/http/tuned_server.hpp"

#include <csignal>
#include <mutex>

#include <sys/socket.h>

namespace vesk_core::http {

TunedServer::TunedServer(const ServerSettings& settings) {
    const std::size_t threads = settings.threads;
    // The library takes ownership of the queue it is handed and deletes it.
    new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    set_tcp_nodelay(true);
    // The library's default also sets SO_REUSEPORT, which lets a second server bind a
    // port that is in use and silently take a share of its connections. Keep only
    // SO_REUSEADDR (restart without waiting for TIME_WAIT); a taken port must fail.
    set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    set_keep_alive_max_count(settings.keep_alive_max_count);
    set_keep_alive_timeout(settings.keep_alive_seconds);
    set_read_timeout(settings.read_timeout_seconds, 0);
    set_write_timeout(settings.write_timeout_seconds, 0);
    set_payload_max_length(settings.max_body_bytes);
}

int TunedServer::bind_tuned(const std::string& host, int port) {
    int bound = -1;
    if (port == 0) {
        bound = bind_to_any_port(host);
    } else if (bind_to_port(host, port)) {
        bound = port;
    }
    if (bound > 0) {
        const socket_t sock = svr_sock_;
        if (sock != INVALID_SOCKET) ::listen(sock, SOMAXCONN);
    }
    return bound;
}

void TunedServer::close_unserved_socket() {
    if (is_running()) return;
    const socket_t sock = svr_sock_.exchange(INVALID_SOCKET);
    if (sock != INVALID_SOCKET) httplib::detail::close_socket(sock);
}

void ignore_sigpipe() {
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

}  // namespace vesk_core::http
