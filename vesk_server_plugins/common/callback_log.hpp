#pragma once
// The "vesk_server_plugins.common.callback" logger shared by the callback sources.
namespace spdlog {
class logger;
}

namespace vesk_server_plugins::common {

spdlog::logger& callback_log();

}  // namespace vesk_server_plugins::common
