#pragma once
// Tuning of the inbound HTTP server, read from the configuration service.
//
// Connections wait on a few I/O threads and cost no thread while idle; only a request
// being handled takes a worker. Handlers block on outbound calls and databases, so the
// worker bound is generous: workers are made as requests need them, and only that many
// handlers run at once (further requests wait in order for a free worker). Fewer of them
// run on the CPU at once: a handler waiting on the outside makes room for the next.
#include <chrono>
#include <cstddef>
#include <ctime>

#include "vesk_core/host_fwd.hpp"
#include "vesk_core/http/json_limits.hpp"
#include "vesk_core/http_client/outbound_options.hpp"
#include "vesk_core/threading/call_budget.hpp"

namespace spdlog {
class logger;
}

namespace vesk_core::http {

// The limits of JSON request bodies, the same on every road that reads one: the plug-in
// routes' bodies and the MCP endpoints' messages.
inline constexpr std::size_t kDefaultMaxBodyBytes = 32u * 1024u * 1024u;

struct ServerSettings {
    // VESK_HTTP_THREADS: most handlers running at once; default max(512, 32 x cores).
    std::size_t threads = default_threads();
    // VESK_HTTP_RUNNING_WORKERS: of those, most running at once while none waits on an
    // outbound call or a database; default the cores this process may use.
    std::size_t running_workers = default_running_workers();
    // VESK_HTTP_IO_THREADS: threads that wait on connections; default min(4, usable cores / 2).
    std::size_t io_threads = default_io_threads();
    // What the outbound pool keeps (http_client/outbound_options.hpp); applied by the
    // process's start-up, not by the application.
    http_client::OutboundOptions outbound{};
    // VESK_HTTP_NEXT_REQUEST_WAIT_MICROSECONDS: how long a worker that answered waits for
    // the same connection's next request before leaving it to the I/O threads (0: not at all).
    long next_request_wait_microseconds = 200;
    // VESK_HTTP_MAX_CONNECTIONS: open connections beyond which new ones get 503 at once.
    std::size_t max_connections = 10000;
    // VESK_HTTP_KEEPALIVE_MAX: requests served on one connection before it is closed.
    std::size_t keep_alive_max_count = 10000;
    // VESK_HTTP_KEEPALIVE_SECONDS: how long an idle connection is kept open (0: closed
    // after each answer).
    std::time_t keep_alive_seconds = 30;
    // VESK_HTTP_HEAD_TIMEOUT_SECONDS: a request's whole head must arrive within this from
    // its first byte (from the connection's start for the first request).
    std::time_t head_timeout_seconds = 10;
    // VESK_HTTP_READ_TIMEOUT_SECONDS: longest wait for the next bytes of a body.
    std::time_t read_timeout_seconds = 5;
    // VESK_BODY_READ_SECONDS: a whole body must arrive within this from the end of its
    // head, however steadily it trickles; past it the request is answered 408 and closed.
    std::time_t body_read_seconds = 60;
    // VESK_HTTP_WRITE_TIMEOUT_SECONDS: longest wait for the peer to take more of an answer.
    std::time_t write_timeout_seconds = 5;
    // VESK_HTTP_MAX_HEAD_BYTES: a larger request head is answered 431 (414 when the
    // request line alone is too long).
    std::size_t max_head_bytes = 64 * 1024;
    // VESK_MAX_HEADERS: most header fields one request may carry; more are answered 431
    // by the engine's parser, before the body is read.
    std::size_t max_headers = 100;
    // VESK_MAX_BODY_BYTES: largest request body accepted; a larger one is answered 413
    // before it is read (as soon as its length or its chunks pass the limit).
    std::size_t max_body_bytes = kDefaultMaxBodyBytes;
    // VESK_MAX_JSON_DEPTH: deepest nesting of arrays and objects a JSON body may have
    // (an MCP tool's arguments each counted as a route's body); deeper bodies are
    // answered 400, and no level past the limit is built.
    std::size_t max_json_depth = kDefaultMaxJsonDepth;
    // VESK_MAX_JSON_BYTES: most memory the value tree of a JSON body may take, counted
    // as it is built; a body that would take more is answered 413, and no value past the
    // limit is built. A caller whose headers carry no valid API key gets at most
    // kKeylessMaxJsonBytes (json_limits.hpp).
    std::size_t max_json_bytes = kDefaultMaxJsonBytes;
    // VESK_MAX_CALL_REQUESTS, VESK_MAX_WALK_BYTES and VESK_MAX_ANSWER_TREE_BYTES: what one
    // call, with the background tasks it queues, may ask of outside services and keep of
    // their answers, and what one answer may take once read (threading/call_budget.hpp).
    threading::CallLimits call_limits{};
    // VESK_MAX_SERVER_BYTES: what all calls and tasks of the process may hold at once
    // (threading/server_budget.hpp); default half of the memory the process may use
    // (memory_quota.hpp). VESK_SERVER_BYTES_WAIT_SECONDS: how long a call waits for room
    // before it is stopped with 503. from_config makes the process's budget and puts it in
    // call_limits.server; a default ServerSettings has none.
    std::size_t max_server_bytes = 0;
    std::chrono::milliseconds server_bytes_wait{std::chrono::seconds(5)};
    // VESK_BACKGROUND_THREADS: threads that run requests' background tasks.
    std::size_t background_threads = 4;

    // The JSON budget of a request body: these limits, and a large body waits for its
    // turn to be parsed no longer than a body's next bytes are waited for.
    JsonLimits json_limits() const noexcept;

    static std::size_t default_threads();
    static std::size_t default_io_threads();
    static std::size_t default_running_workers();
    // The cores this process may run on: its affinity (a cpuset's or taskset's share), at
    // most its cgroup's CPU quota (a container's CPU limit), rounded up.
    static std::size_t usable_cores();
    // Reads every setting above; a value out of range throws std::runtime_error naming
    // the key.
    static ServerSettings from_config(const ConfigService& config);
};

// Says at start what the calls of the process may hold at once, and where the figure came from.
void log_server_budget(spdlog::logger& log, const ServerSettings& settings);

}  // namespace vesk_core::http
