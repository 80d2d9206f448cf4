#pragma once
// Start and stop of the fake services: each binds a free loopback port and serves on its own thread.
#include <httplib.h>

#include <string>
#include <thread>

namespace vesk_test {

// Binds `server` to a free 127.0.0.1 port, serves it on `thread` and returns the port once the
// server accepts connections. Throws with `what` in the message when no port can be bound.
int serve_on_loopback(httplib::Server& server, std::thread& thread, const std::string& what);

// Stops `server` and joins its thread; safe to call on a server that never started.
void stop_loopback(httplib::Server& server, std::thread& thread);

// An OAuth2 error answer (RFC 6749 section 5.2): {"error": code, "error_description": ...}.
void answer_oauth_error(httplib::Response& response, int status, const std::string& code,
                        const std::string& description);

}  // namespace vesk_test
