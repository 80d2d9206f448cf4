#pragma once
// The named tasks a process knows. The web process and every worker load the same
// tasks (from static registrars in the plug-in package), so a task sent by name from
// one runs the same body in the other. Besides the plug-in registry this is the one
// piece of process-wide mutable state; it also remembers the process's current task
// application, which code without an application at hand (the worker check) uses.
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "vesk_core/tasks/task.hpp"

namespace vesk_core::tasks {

class TaskRegistry {
public:
    TaskRegistry() = default;
    TaskRegistry(const TaskRegistry&) = delete;
    TaskRegistry& operator=(const TaskRegistry&) = delete;

    // The process-wide registry the registrars fill.
    static TaskRegistry& instance();

    // Throws std::logic_error for an empty name, a missing body, a duplicate parameter
    // or a name that is taken: two tasks under one name would make a send ambiguous.
    void add(TaskDefinition definition);
    // Null when no task has that name. Definitions are never removed, so the pointer
    // stays valid for the registry's life.
    const TaskDefinition* find(const std::string& name) const;
    std::vector<std::string> names() const;

    // The application the process runs (set by `vesk serve` and `vesk worker`). Kept
    // weakly: the owner decides its life. current_app() throws std::runtime_error
    // "No task-queue application is running" when none is set or it is gone.
    void set_current_app(const std::shared_ptr<TaskApp>& app);
    std::shared_ptr<TaskApp> current_app() const;

private:
    mutable std::shared_mutex mutex_;
    std::unordered_map<std::string, std::unique_ptr<TaskDefinition>> tasks_;
    std::weak_ptr<TaskApp> current_app_;
};

// Registers a task with the process-wide registry from a static initialiser:
//
//   static const vesk_core::tasks::TaskRegistrar registrar{{
//       .name = "vesk_server_plugins.google_drive.tasks.summarize_folder_files_by_type_task"
//               ".summarize_folder_files_by_type_task",
//       .parameters = {"folder_id", "email"},
//       .options = {.max_retries = 3, .default_retry_delay = std::chrono::seconds(2)},
//       .body = &summarize_folder_files_by_type_task}};
struct TaskRegistrar {
    explicit TaskRegistrar(TaskDefinition definition) { TaskRegistry::instance().add(std::move(definition)); }
};

// The process's current application (see TaskRegistry::current_app).
std::shared_ptr<TaskApp> current_app();

}  // namespace vesk_core::tasks
