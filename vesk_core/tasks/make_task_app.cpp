/*
 * Turns the configuration into settings, the settings into an engine and the engine into an
 * application, which the registry then holds as its current one.
 */
#include "vesk_core/tasks/make_task_app.hpp"

#include "vesk_core/config/config_service.hpp"
#include "vesk_core/tasks/local_engine.hpp"
#include "vesk_core/tasks/redis_engine.hpp"

namespace vesk_core::tasks {

std::unique_ptr<TaskEngine> make_engine(const TaskSettings& settings) {
    if (!settings.redis_url) return std::make_unique<LocalEngine>(settings.local_threads);
    return std::make_unique<RedisEngine>(redis::RedisPool::create(*settings.redis_url), settings);
}

std::shared_ptr<TaskApp> make_task_app(std::shared_ptr<ConfigService> config,
                                       std::shared_ptr<cache::CacheService> cache, TaskRegistry& registry) {
    if (!config) throw std::invalid_argument("A task application needs the configuration");
    // Reads the settings while `config` still holds the configuration; the next line moves the
    // pointer away, so the two cannot be swapped.
    auto engine = make_engine(TaskSettings::from_config(*config));
    auto app = std::make_shared<TaskApp>(std::move(config), std::move(cache), std::move(engine), registry);
    registry.set_current_app(app);
    return app;
}

}  // namespace vesk_core::tasks
