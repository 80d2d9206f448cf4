#pragma once
// Builds the process's task application from the settings: the Redis engine when
// VESK_REDIS_URL is set, the in-process engine otherwise.
#include <memory>

#include "vesk_core/tasks/task_app.hpp"
#include "vesk_core/tasks/task_settings.hpp"

namespace vesk_core::tasks {

std::unique_ptr<TaskEngine> make_engine(const TaskSettings& settings);

// Also makes it the registry's current application, so code that has none at hand
// (the worker check, tasks run in the web process) finds it.
std::shared_ptr<TaskApp> make_task_app(std::shared_ptr<ConfigService> config,
                                       std::shared_ptr<cache::CacheService> cache,
                                       TaskRegistry& registry = TaskRegistry::instance());

}  // namespace vesk_core::tasks
