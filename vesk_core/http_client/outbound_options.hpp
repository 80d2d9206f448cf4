#pragma once
// What the outbound pool keeps, read from the settings once at start. `vesk serve` and
// `vesk worker` both read it with the other server settings and hand it to
// use_outbound_options() before their first call goes out.
#include <chrono>
#include <cstddef>

namespace vesk_core {
class ConfigService;
}

namespace vesk_core::http_client {

struct OutboundOptions {
    // VESK_OUTBOUND_IDLE_CONNECTIONS_PER_HOST (VESK_OUTBOUND_CONNECTIONS_PER_HOST is read
    // when it is not set): most idle handles the pool keeps. A handle keeps at most one idle
    // connection to a host, so this bounds the idle connections to one host, and a steady
    // load of that many calls at once to one host opens no new connections. Never more
    // than a quarter of the process's open-file limit is kept idle, so that idle
    // connections cannot take the descriptors the calls need.
    std::size_t idle_connections_per_host = 1024;
    // A handle unused this long is closed, with its connections; libcurl reuses no
    // connection idle longer (CURLOPT_MAXAGE_CONN).
    std::chrono::milliseconds idle_life{std::chrono::seconds(60)};

    // Throws std::runtime_error naming the key when a value is out of range.
    static OutboundOptions from_config(const ConfigService& config);
    // idle_connections_per_host, at most a quarter of the open-file limit the process has now.
    std::size_t idle_handles_kept() const noexcept;
};

// Every outbound pool, those that exist and those made later, keeps to `options`.
void use_outbound_options(const OutboundOptions& options);

}  // namespace vesk_core::http_client
