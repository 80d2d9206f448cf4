#pragma once
// The task-queue application object: what tasks reach through their running task
// (the host's cache and configuration) and what callers use to hand work over (send,
// apply, chord, ping). The web process and every worker each own one.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/host_fwd.hpp"
#include "vesk_core/tasks/signature.hpp"
#include "vesk_core/tasks/task_engine.hpp"
#include "vesk_core/tasks/task_registry.hpp"
#include "vesk_core/tasks/task_result.hpp"

namespace vesk_core::tasks {

class TaskApp {
public:
    TaskApp(std::shared_ptr<ConfigService> config_service, std::shared_ptr<cache::CacheService> cache_service,
            std::unique_ptr<TaskEngine> engine, const TaskRegistry& registry = TaskRegistry::instance());
    // Stops the engine's threads first, so no task outlives the services it uses.
    ~TaskApp();
    TaskApp(const TaskApp&) = delete;
    TaskApp& operator=(const TaskApp&) = delete;

    const std::shared_ptr<cache::CacheService>& cache_service() const noexcept { return cache_service_; }
    const std::shared_ptr<ConfigService>& config_service() const noexcept { return config_service_; }
    const TaskRegistry& registry() const noexcept { return registry_; }
    TaskEngine& engine() const noexcept { return *engine_; }

    // Fire and forget: queues the call and returns its task id at once. Throws
    // UnknownTaskError or TaskArgumentError before anything is queued.
    std::string send(const Signature& signature);
    // Runs the task in the calling thread and returns its value (see apply_locally).
    Json apply(const Signature& signature);
    Json apply(Signature&& signature);
    // Starts a chord: every header call runs (in parallel where there are workers);
    // once all have succeeded the callback runs exactly once with their results, in
    // header order, in front of its own arguments. When a member fails for good the
    // chord ends: the callback never runs, the failure is logged and `on_error`, if
    // given, runs once with {"chord_id", "task_id", "task", "error"} in front of its
    // own arguments. Returns the chord id at once.
    std::string chord(const std::vector<Signature>& header, const Signature& callback,
                      const std::optional<Signature>& on_error = std::nullopt);
    // One reply per worker that answered within `timeout`. The in-process engine has no
    // workers and answers an empty list. Throws when the broker cannot be reached.
    std::vector<Json> ping(std::chrono::milliseconds timeout = std::chrono::seconds(3));
    // The recorded end of a sent task (nullopt while it runs or waits).
    std::optional<TaskResult> result(const std::string& task_id);

private:
    // The message for a call, checked against the task's parameters; `leading` extra
    // positional arguments are put in front by the queue (chord results, failures).
    TaskMessage checked_message(const Signature& signature, std::size_t leading) const;

    std::shared_ptr<ConfigService> config_service_;
    std::shared_ptr<cache::CacheService> cache_service_;
    const TaskRegistry& registry_;
    std::unique_ptr<TaskEngine> engine_;
};

}  // namespace vesk_core::tasks
