#include "vesk_core/http_client/outbound_options.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <string>

#include "vesk_core/config/config_service.hpp"

namespace vesk_core::http_client {

namespace {
constexpr const char* kIdleKey = "VESK_OUTBOUND_IDLE_CONNECTIONS_PER_HOST";
// The name the setting had while it was taken for a bound on all connections to a host.
constexpr const char* kFormerIdleKey = "VESK_OUTBOUND_CONNECTIONS_PER_HOST";
}  // namespace

OutboundOptions OutboundOptions::from_config(const ConfigService& config) {
    const OutboundOptions d;
    OutboundOptions options;
    const char* key = config.get_string(kIdleKey) || !config.get_string(kFormerIdleKey) ? kIdleKey : kFormerIdleKey;
    options.idle_connections_per_host = static_cast<std::size_t>(
        config.get_int_in_range(key, static_cast<long long>(d.idle_connections_per_host), 1, 100000));
    return options;
}

std::size_t OutboundOptions::idle_handles_kept() const noexcept {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return idle_connections_per_host;
    const auto quarter = static_cast<std::size_t>(limit.rlim_cur / 4);
    return std::clamp<std::size_t>(quarter, 1, idle_connections_per_host);
}

}  // namespace vesk_core::http_client
