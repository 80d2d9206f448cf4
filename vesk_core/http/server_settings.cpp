#include "vesk_core/http/server_settings.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <thread>

#include "vesk_core/config/config_service.hpp"

namespace vesk_core::http {

std::size_t ServerSettings::default_threads() {
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    return std::max<std::size_t>(512, 32 * cores);
}

ServerSettings ServerSettings::from_config(const ConfigService& config) {
    ServerSettings defaults;
    ServerSettings s;
    s.threads = static_cast<std::size_t>(
        config.get_int_in_range("VESK_HTTP_THREADS", static_cast<long long>(defaults.threads), 1, 100000));
    s.keep_alive_max_count = static_cast<std::size_t>(config.get_int_in_range(
        "VESK_HTTP_KEEPALIVE_MAX", static_cast<long long>(defaults.keep_alive_max_count), 1, 1LL << 40));
    s.keep_alive_seconds = static_cast<std::time_t>(
        config.get_int_in_range("VESK_HTTP_KEEPALIVE_SECONDS", defaults.keep_alive_seconds, 0, 3600));
    s.read_timeout_seconds = static_cast<std::time_t>(
        config.get_int_in_range("VESK_HTTP_READ_TIMEOUT_SECONDS", defaults.read_timeout_seconds, 1, 3600));
    s.write_timeout_seconds = static_cast<std::time_t>(
        config.get_int_in_range("VESK_HTTP_WRITE_TIMEOUT_SECONDS", defaults.write_timeout_seconds, 1, 3600));
    s.max_body_bytes = static_cast<std::size_t>(
        config.get_int_in_range("VESK_MAX_BODY_BYTES", static_cast<long long>(defaults.max_body_bytes), 1, 1LL << 40));
    s.max_json_depth = static_cast<std::size_t>(
        config.get_int_in_range("VESK_MAX_JSON_DEPTH", static_cast<long long>(defaults.max_json_depth), 1, 10000));
    s.max_headers = static_cast<std::size_t>(
        config.get_int_in_range("VESK_MAX_HEADERS", static_cast<long long>(defaults.max_headers), 1, 100000));
    s.background_threads = static_cast<std::size_t>(
        config.get_int_in_range("VESK_BACKGROUND_THREADS", static_cast<long long>(defaults.background_threads), 1, 1024));
    return s;
}

}  // namespace vesk_core::http
