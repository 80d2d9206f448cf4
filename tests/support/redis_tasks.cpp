#include "support/redis_tasks.hpp"

#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_core/tasks/make_task_app.hpp"
#include "vesk_core/tasks/task_app.hpp"
#include "vesk_core/tasks/task_message.hpp"

namespace vesk_test {

RedisTaskSide use_redis_tasks(const std::shared_ptr<vesk_core::ConfigService>& config, const std::string& redis_url) {
    RedisTaskSide side;
    side.prefix = "test:" + vesk_core::tasks::new_task_id();
    config->set_override("VESK_REDIS_URL", redis_url);
    config->set_override("VESK_TASK_PREFIX", side.prefix);
    side.cache = vesk_core::cache::CacheService::redis(redis_url);
    side.app = vesk_core::tasks::make_task_app(config, side.cache);
    return side;
}

}  // namespace vesk_test
