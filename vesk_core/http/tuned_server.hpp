#pragma once
// The cpp-httplib server with the host's tuning applied. Shared by the application and
// the load benchmark's bare baseline, so both run with the same settings.
#include <httplib.h>

#include "vesk_core/http/server_settings.hpp"

namespace vesk_core::http {

class TunedServer : public httplib::Server {
public:
    explicit TunedServer(const ServerSettings& settings);

    // Binds like bind_to_port / bind_to_any_port (port 0), then widens the listen
    // backlog: the library's own is 5, which drops the SYNs of clients that open many
    // connections at once and stalls them for a retransmission second. Returns the port
    // or -1.
    int bind_tuned(const std::string& host, int port);

    // Closes a socket that was bound but never served (the library only closes it when
    // a running server stops).
    void close_unserved_socket();
};

// Process-wide: a peer that closes its end mid-response must make the write fail, not
// raise SIGPIPE, whose default action ends the process.
void ignore_sigpipe();

}  // namespace vesk_core::http
