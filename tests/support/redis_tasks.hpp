#pragma once
// The web side of a test that runs `vesk worker` processes on Redis: the settings point at
// the server under a task prefix of this run's own (the database is shared with other
// tests), and the cache and the task app are made on it.
#include <memory>
#include <string>

namespace vesk_core {
class ConfigService;
namespace cache { class CacheService; }
namespace tasks { class TaskApp; }
}  // namespace vesk_core

namespace vesk_test {

struct RedisTaskSide {
    std::string prefix;
    std::shared_ptr<vesk_core::cache::CacheService> cache;
    std::shared_ptr<vesk_core::tasks::TaskApp> app;
};

RedisTaskSide use_redis_tasks(const std::shared_ptr<vesk_core::ConfigService>& config, const std::string& redis_url);

}  // namespace vesk_test
