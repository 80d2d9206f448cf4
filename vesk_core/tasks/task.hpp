#pragma once
// A named task: its parameters, its options and its body, and the running task object
// the body receives first. A body asks for another run with Task::retry; any other
// exception it lets out fails the run for good.
#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/tasks/task_errors.hpp"

namespace vesk_core::tasks {

class TaskApp;

// One declared parameter. Positional arguments fill parameters in order; keyword
// arguments name them; a parameter without default must get a value.
struct Parameter {
    Parameter(const char* parameter_name) : name(parameter_name) {}  // NOLINT: brace lists of names
    Parameter(std::string parameter_name) : name(std::move(parameter_name)) {}  // NOLINT
    Parameter(std::string parameter_name, Json default_json)
        : name(std::move(parameter_name)), default_value(std::move(default_json)) {}

    std::string name;
    std::optional<Json> default_value;
};

struct TaskOptions {
    // Retries a run may ask for; nullopt: no limit.
    std::optional<int> max_retries = 3;
    // Pause before a retry that names no countdown of its own.
    std::chrono::milliseconds default_retry_delay = std::chrono::seconds(180);
    // A count's need of outside requests at the default call budget: a worker runs it under
    // a count's limits (threading/count_budget.hpp), not a call's. 0: a call's.
    std::size_t count_requests = 0;
};

class Task;

// The body gets the running task and its arguments bound by parameter name, as one
// JSON object whose members follow the declared order. Its return value is the
// task's result (null for "nothing").
using TaskBody = std::function<Json(Task& task, const Json& arguments)>;

// Runs in place of the body when a queue gives a message up without running it (it kept
// killing its workers): what a run would have cleaned up on failure, such as a marker
// that callers wait on, is cleaned up here instead. Gets the bound arguments.
using TaskGivenUp = std::function<void(TaskApp& app, const Json& arguments)>;

struct TaskDefinition {
    std::string name;
    std::vector<Parameter> parameters;
    TaskOptions options;
    TaskBody body;
    TaskGivenUp on_given_up = {};
};

// Thrown by Task::retry; carries the pause and the error that caused it. It is not a
// std::exception on purpose, so a body's own `catch (const std::exception&)` does not
// swallow a retry request by accident.
struct RetryRequest {
    std::exception_ptr error;
    std::chrono::milliseconds countdown;
};

// The running task object: who it is, how often it has been retried, the application
// it runs in (cache_service, config_service, send, chord).
class Task {
public:
    Task(TaskApp& app, const TaskDefinition& definition, std::string id, int retries, bool local)
        : app_(app), definition_(definition), id_(std::move(id)), retries_(retries), local_(local) {}

    const std::string& id() const noexcept { return id_; }
    const std::string& name() const noexcept { return definition_.name; }
    int retries() const noexcept { return retries_; }
    const TaskOptions& options() const noexcept { return definition_.options; }
    // True when the task runs through TaskApp::apply in the caller's thread.
    bool local() const noexcept { return local_; }
    TaskApp& app() const noexcept { return app_; }

    // Asks for another run after `countdown` (default: the task's default_retry_delay).
    // When the retries are used up, rethrows `error` (or MaxRetriesExceededError when
    // there is none), so the run fails with the error that made it retry.
    [[noreturn]] void retry(std::exception_ptr error = std::current_exception(),
                            std::optional<std::chrono::milliseconds> countdown = std::nullopt) const;

private:
    TaskApp& app_;
    const TaskDefinition& definition_;
    std::string id_;
    int retries_;
    bool local_;
};

}  // namespace vesk_core::tasks
