#include "vesk_core/tasks/task_settings.hpp"

#include <stdexcept>

#include "vesk_core/config/config_service.hpp"

namespace vesk_core::tasks {

TaskSettings TaskSettings::from_config(const ConfigService& config) {
    TaskSettings settings;
    if (auto url = config.get_string("VESK_REDIS_URL"); url && !url->empty()) settings.redis_url = std::move(url);
    settings.prefix = config.get_string("VESK_TASK_PREFIX", settings.prefix);
    if (settings.prefix.empty()) throw std::runtime_error("Setting VESK_TASK_PREFIX must not be empty");
    settings.visibility_timeout = std::chrono::seconds(config.get_int_in_range("VESK_TASK_VISIBILITY_TIMEOUT", 30, 1, 86400));
    settings.result_ttl = std::chrono::seconds(config.get_int_in_range("VESK_TASK_RESULT_TTL", 86400, 1, 30LL * 86400));
    settings.local_threads = static_cast<std::size_t>(config.get_int_in_range("VESK_TASK_LOCAL_THREADS", 4, 1, 256));
    return settings;
}

}  // namespace vesk_core::tasks
