#pragma once
// Logging: one root logger and named module loggers, all on standard error, with the
// level from VESK_LOG_LEVEL (trace, debug, info, warning, error; default info).
#include <memory>
#include <string>

#include <spdlog/spdlog.h>

namespace vesk_core::log {

// Sets up the sinks and the level once; later calls only change the level.
void configure(const std::string& level);

// The process-wide default logger.
spdlog::logger& root();

// A module logger ("vesk_core.cache", "sql.query", ...), created on first use.
std::shared_ptr<spdlog::logger> get(const std::string& module);

}  // namespace vesk_core::log
