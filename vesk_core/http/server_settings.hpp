#pragma once
// Tuning of the inbound HTTP server, read from the configuration service.
//
// The server gives every open connection a thread of its pool for as long as the
// connection lives, idle keep-alive time included. A pool smaller than the number of
// clients that keep connections open leaves the surplus connections waiting in the
// queue until another connection closes (measured: 256 keep-alive clients on 64 threads
// got under a third of the throughput of 256 threads). So the default pool is generous:
// idle threads sleep and cost little besides their stack. Raise VESK_HTTP_THREADS above
// the number of concurrent keep-alive clients expected.
#include <cstddef>
#include <ctime>

namespace vesk_core {
class ConfigService;
}

namespace vesk_core::http {

// The limits of JSON request bodies, the same on every road that reads one: the plug-in
// routes' bodies and the MCP endpoints' messages.
inline constexpr std::size_t kDefaultMaxBodyBytes = 32u * 1024u * 1024u;
// Deeper than any request model needs; each level is a frame in the parser and in every
// later walk of the value (validation, envelope, JSON text).
inline constexpr std::size_t kDefaultMaxJsonDepth = 64;

struct ServerSettings {
    // VESK_HTTP_THREADS: connection threads; default max(512, 32 x cores).
    std::size_t threads = default_threads();
    // VESK_HTTP_KEEPALIVE_MAX: requests served on one connection before it is closed.
    std::size_t keep_alive_max_count = 10000;
    // VESK_HTTP_KEEPALIVE_SECONDS: how long an idle connection is kept open.
    std::time_t keep_alive_seconds = 5;
    // VESK_HTTP_READ_TIMEOUT_SECONDS / VESK_HTTP_WRITE_TIMEOUT_SECONDS: per socket
    // read or write, so a stalled peer cannot hold a thread forever.
    std::time_t read_timeout_seconds = 5;
    std::time_t write_timeout_seconds = 5;
    // VESK_MAX_BODY_BYTES: largest request body accepted (after decompression); larger
    // bodies are answered 413.
    std::size_t max_body_bytes = kDefaultMaxBodyBytes;
    // VESK_MAX_JSON_DEPTH: deepest nesting of arrays and objects a JSON body may have;
    // deeper bodies are answered 400 before they are parsed.
    std::size_t max_json_depth = kDefaultMaxJsonDepth;
    // VESK_MAX_HEADERS: most header fields one request may carry; more are answered 431.
    std::size_t max_headers = 100;
    // VESK_BACKGROUND_THREADS: threads that run requests' background tasks.
    std::size_t background_threads = 4;

    static std::size_t default_threads();
    // Reads every setting above; a value out of range throws std::runtime_error naming
    // the key.
    static ServerSettings from_config(const ConfigService& config);
};

}  // namespace vesk_core::http
