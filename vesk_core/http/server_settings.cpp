#include "vesk_core/http/server_settings.hpp"

#include <sched.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include <spdlog/spdlog.h>

#include "vesk_core/config/config_service.hpp"
#include "vesk_core/http/cpu_quota.hpp"
#include "vesk_core/http/memory_quota.hpp"
#include "vesk_core/memory/memory.hpp"

namespace vesk_core::http {
namespace {

// The least VESK_MAX_SERVER_BYTES accepted: the arenas and kept parsers of an idle server
// move its resident size by tens of MiB, which the resident-size check would count against
// every call, and below it a 30-issue listing is no longer a small call the reserve serves
// (a small call holds at most 1/128 of the budget).
constexpr std::size_t kMinServerBytes = std::size_t{64} << 20;

std::size_t cores() { return std::max(1u, std::thread::hardware_concurrency()); }

std::size_t read_size(const ConfigService& config, const char* key, std::size_t fallback, long long low,
                      long long high) {
    return static_cast<std::size_t>(config.get_int_in_range(key, static_cast<long long>(fallback), low, high));
}

std::time_t read_seconds(const ConfigService& config, const char* key, std::time_t fallback, long long low) {
    return static_cast<std::time_t>(config.get_int_in_range(key, fallback, low, 3600));
}

}  // namespace

// The CPUs this process may run on, not the machine's: its affinity, and no more than its
// cgroup's CPU quota grants.
std::size_t ServerSettings::usable_cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    const std::size_t allowed =
        sched_getaffinity(0, sizeof(set), &set) != 0 ? cores() : static_cast<std::size_t>(std::max(1, CPU_COUNT(&set)));
    // Read once: the defaults and the engine each ask, and a process keeps its cgroup.
    static const auto quota = cpu_quota_cores();
    return quota ? std::clamp<std::size_t>(*quota, 1, allowed) : allowed;
}

std::size_t ServerSettings::default_threads() { return std::max<std::size_t>(512, 32 * cores()); }

std::size_t ServerSettings::default_io_threads() { return std::clamp<std::size_t>(usable_cores() / 2, 1, 4); }

std::size_t ServerSettings::default_running_workers() { return usable_cores(); }

JsonLimits ServerSettings::json_limits() const noexcept {
    return JsonLimits{max_json_depth, max_json_bytes, std::chrono::seconds(read_timeout_seconds)};
}

ServerSettings ServerSettings::from_config(const ConfigService& config) {
    const ServerSettings d;
    ServerSettings s;
    s.threads = read_size(config, "VESK_HTTP_THREADS", d.threads, 1, 100000);
    s.running_workers = read_size(config, "VESK_HTTP_RUNNING_WORKERS", d.running_workers, 1, 100000);
    s.io_threads = read_size(config, "VESK_HTTP_IO_THREADS", d.io_threads, 1, 256);
    s.outbound = http_client::OutboundOptions::from_config(config);
    s.next_request_wait_microseconds = static_cast<long>(
        config.get_int_in_range("VESK_HTTP_NEXT_REQUEST_WAIT_MICROSECONDS", d.next_request_wait_microseconds, 0, 1000000));
    s.max_connections = read_size(config, "VESK_HTTP_MAX_CONNECTIONS", d.max_connections, 1, 10000000);
    s.keep_alive_max_count = read_size(config, "VESK_HTTP_KEEPALIVE_MAX", d.keep_alive_max_count, 1, 1LL << 40);
    s.keep_alive_seconds = read_seconds(config, "VESK_HTTP_KEEPALIVE_SECONDS", d.keep_alive_seconds, 0);
    s.head_timeout_seconds = read_seconds(config, "VESK_HTTP_HEAD_TIMEOUT_SECONDS", d.head_timeout_seconds, 1);
    s.read_timeout_seconds = read_seconds(config, "VESK_HTTP_READ_TIMEOUT_SECONDS", d.read_timeout_seconds, 1);
    s.body_read_seconds = read_seconds(config, "VESK_BODY_READ_SECONDS", d.body_read_seconds, 1);
    s.write_timeout_seconds = read_seconds(config, "VESK_HTTP_WRITE_TIMEOUT_SECONDS", d.write_timeout_seconds, 1);
    s.max_head_bytes = config.get_bytes_in_range("VESK_HTTP_MAX_HEAD_BYTES", d.max_head_bytes, 1024, 16LL << 20);
    s.max_headers = read_size(config, "VESK_MAX_HEADERS", d.max_headers, 1, 100000);
    s.max_body_bytes = config.get_bytes_in_range("VESK_MAX_BODY_BYTES", d.max_body_bytes, 1, 1LL << 40);
    s.max_json_depth = read_size(config, "VESK_MAX_JSON_DEPTH", d.max_json_depth, 1, 10000);
    s.max_json_bytes = config.get_bytes_in_range("VESK_MAX_JSON_BYTES", d.max_json_bytes, 1024, 1LL << 40);
    s.call_limits.max_requests =
        read_size(config, "VESK_MAX_CALL_REQUESTS", d.call_limits.max_requests, 1, 1LL << 40);
    s.call_limits.max_kept_bytes =
        config.get_bytes_in_range("VESK_MAX_WALK_BYTES", d.call_limits.max_kept_bytes, 1024, 1LL << 50);
    s.call_limits.max_answer_tree_bytes =
        config.get_bytes_in_range("VESK_MAX_ANSWER_TREE_BYTES", d.call_limits.max_answer_tree_bytes, 1024, 1LL << 40);
    s.background_threads = read_size(config, "VESK_BACKGROUND_THREADS", d.background_threads, 1, 1024);
    s.max_server_bytes = config.get_bytes_in_range(
        "VESK_MAX_SERVER_BYTES", default_max_server_bytes(cgroup_memory_limit(), machine_memory_bytes()), 1 << 20,
        std::size_t{1} << 50);
    if (config.get_string("VESK_MAX_SERVER_BYTES") && s.max_server_bytes < kMinServerBytes) {
        throw std::runtime_error(
            "Setting VESK_MAX_SERVER_BYTES must be at least 64MiB (" + std::to_string(kMinServerBytes) +
            " bytes): below that the memory an idle server itself moves by leaves no room for an ordinary call, got '" +
            config.get_string("VESK_MAX_SERVER_BYTES").value_or("") + "'");
    }
    s.server_bytes_wait = std::chrono::seconds(read_seconds(config, "VESK_SERVER_BYTES_WAIT_SECONDS", 5, 0));
    s.call_limits.server = std::make_shared<threading::ServerBudget>(
        s.max_server_bytes, s.server_bytes_wait, [] { return memory::resident_bytes(); },
        [] { memory::return_free_memory(); });
    return s;
}

void log_server_budget(spdlog::logger& log, const ServerSettings& settings) {
    const auto cgroup = cgroup_memory_limit();
    const std::size_t machine = machine_memory_bytes();
    const bool derived = settings.max_server_bytes == default_max_server_bytes(cgroup, machine);
    const std::string source =
        !derived ? std::string("as set")
                 : (cgroup && *cgroup < machine ? "half the cgroup's memory limit of " + std::to_string(*cgroup >> 20) + " MiB"
                                                : "half the machine's " + std::to_string(machine >> 20) + " MiB");
    log.info("Calls in flight may hold {} MiB at once ({}), the limit set by VESK_MAX_SERVER_BYTES",
             settings.max_server_bytes >> 20, source);
}

}  // namespace vesk_core::http
