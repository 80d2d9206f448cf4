#pragma once
// The inbound HTTP/1.1 engine: connections wait on a few I/O threads (Boost.Asio, epoll)
// and each complete request runs on a bounded worker pool, so an idle or slow connection
// holds no thread. The engine's own headers stay inside event_server.cpp.
//
// - Requests are read by RequestParser (strict framing and limits); a refusal is answered
//   with its status, in the form of the endpoint the request's head names once it is known
//   (RefusalWriter), else {"detail": ...}, and the connection is closed: nothing after it is
//   read as a request.
// - Deadlines: a request's head must arrive within head_timeout_seconds of its first
//   byte (of the connection's start), each piece of a body within read_timeout_seconds
//   and the whole body within body_read_seconds of the head (else 408 and closed), an
//   idle kept-alive connection closes after keep_alive_seconds, a peer that takes no
//   bytes for write_timeout_seconds is dropped. A handler itself has no deadline.
// - No key, no body: before more than kUnjudgedBodyBytes of a body is read (and before
//   100 Continue for such a body), a worker asks the head check; its refusal is answered
//   and the connection closed (or, after_dropped_body, answered once the body has been
//   read and dropped unkept, the connection serving on). The bodies read before their head is judged hold at most
//   a sixteenth of the process's budget together; past it a request gets 503.
// - An answer's bytes not yet taken by its reader stay charged to the process's budget
//   (server_budget.hpp) until they are written or the connection ends, so slow readers
//   count as held calls: new large calls wait for them, and are refused as for any.
// - Past max_connections open connections, the oldest connection whose answer is written
//   and which is only being drained (the lingering close) is closed to make room; with
//   none such, a new one is answered 503 and closed at once.
// - Pipelined requests are answered in order, one at a time per connection.
// - A known body leaves with its head in one write; a streamed body goes out chunk by
//   chunk as the producer writes, each chunk sent before the writer returns (chunked, or
//   under its Content-Length for a sized stream, whose producer must write exactly that
//   many bytes: more are cut, fewer end the connection).
// - Background tasks of a request start once its answer has been written.
// - A request whose caller has gone (closed or reset the connection while its handler
//   runs) is abandoned (threading/abandonment.hpp): its handler's next outside call is
//   refused and one in progress cut, so the handler ends. The I/O threads look at the
//   sockets of requests being handled at each sweep (every 250 ms), with one poll.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "vesk_core/http/http_application.hpp"
#include "vesk_core/http/request.hpp"
#include "vesk_core/http/response.hpp"
#include "vesk_core/http/server_settings.hpp"

namespace vesk_core::http {

class BackgroundRunner;

// Runs one request through the application (never throws: errors are answers).
using Dispatch = std::function<Response(Request&)>;
// The answer a request gets from its head alone, before a large body is read (a route's
// refusal of a caller without a valid key); none: the body is read. Runs on a worker.
using HeadCheck = std::function<std::optional<HeadRefusal>(const Request& head)>;
// The answer to a refusal the engine makes of a request to `method` `path` (its head is
// known): the form of the endpoint (HttpApplication::refusal). Runs on an I/O thread or a
// worker.
using RefusalWriter =
    std::function<Response(std::string_view method, std::string_view path, int status, std::string_view detail)>;

class EventServer {
public:
    EventServer(const ServerSettings& settings, Dispatch dispatch, BackgroundRunner& background,
                HeadCheck head_check = {}, RefusalWriter refusal_writer = {});
    ~EventServer();  // stop(), then waits for what is in flight
    EventServer(const EventServer&) = delete;
    EventServer& operator=(const EventServer&) = delete;

    // Binds and listens on host:port (port 0 picks a free port); returns the port, or -1
    // when the address cannot be bound.
    int bind(const std::string& host, int port);
    // Serves until stop(); then lets requests being handled finish and their answers
    // go out, closes every connection and returns. Requests still running kStopGrace
    // after the stop are abandoned, and streams and writes still going are cut, so the
    // stop takes little longer than that. Returns at once after an earlier stop().
    void run();
    // Safe from any thread, before run() or more than once.
    void stop();

    bool running() const noexcept;
    std::size_t open_connections() const noexcept;

    struct Engine;

private:
    std::unique_ptr<Engine> engine_;
};

}  // namespace vesk_core::http
