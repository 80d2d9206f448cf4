/*
 * Builds the database layer's settings from the configuration, refusing values below 1 for the
 * time-outs and the pool size with an error that names the key.
 */
#include "vesk_server_plugins/sql/database/settings.hpp"

#include <stdexcept>
#include <string>

#include "vesk_core/config/config_service.hpp"

namespace vesk_server_plugins::sql::database {
namespace {

long long positive(const vesk_core::ConfigService& config, const std::string& key, long long fallback) {
    const long long value = config.get_int(key, fallback);
    if (value < 1) throw std::runtime_error("Setting " + key + " must be at least 1, not " + std::to_string(value));
    return value;
}

}  // namespace

SqlSettings SqlSettings::from_config(const vesk_core::ConfigService& config) {
    SqlSettings settings;
    settings.connect_timeout = std::chrono::seconds(positive(config, "VESK_SQL_CONNECT_TIMEOUT", 10));
    settings.statement_timeout = std::chrono::seconds(positive(config, "VESK_SQL_STATEMENT_TIMEOUT", 60));
    // The check in positive() comes before the cast, so a negative number cannot wrap round to a
    // huge pool size.
    settings.pool_size = static_cast<std::size_t>(positive(config, "VESK_SQL_POOL_SIZE", 16));
    settings.pool_idle_timeout = std::chrono::seconds(positive(config, "VESK_SQL_POOL_IDLE_TIMEOUT", 60));
    // Asks for a value from 1 to 2^50 bytes (1 PiB). client_grace has no key and keeps its default
    // of 5 seconds.
    settings.max_result_bytes =
        config.get_bytes_in_range(kMaxResultBytesSetting, kDefaultMaxResultBytes, 1, std::size_t{1} << 50);
    return settings;
}

}  // namespace vesk_server_plugins::sql::database
