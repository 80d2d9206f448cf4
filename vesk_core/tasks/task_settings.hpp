#pragma once
// The task queue's settings, read from the host's configuration.
//
//   VESK_REDIS_URL                 unset: in-process engine; set: Redis engine and workers
//   VESK_TASK_PREFIX               "vesk:tasks"  first part of every Redis key of the queue
//   VESK_TASK_VISIBILITY_TIMEOUT   30   seconds a message may sit with a silent worker
//                                       before another worker takes it over
//   VESK_TASK_RESULT_TTL           86400 seconds a task result and a chord's state are kept
//   VESK_TASK_LOCAL_THREADS        4    threads of the in-process engine
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "vesk_core/host_fwd.hpp"

namespace vesk_core::tasks {

struct TaskSettings {
    std::optional<std::string> redis_url;
    std::string prefix = "vesk:tasks";
    std::chrono::milliseconds visibility_timeout = std::chrono::seconds(30);
    std::chrono::milliseconds result_ttl = std::chrono::hours(24);
    std::size_t local_threads = 4;

    // Throws std::runtime_error naming the setting when a value is out of range.
    static TaskSettings from_config(const ConfigService& config);
};

}  // namespace vesk_core::tasks
