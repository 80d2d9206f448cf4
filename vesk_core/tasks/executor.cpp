/*
 * Runs tasks by looking up the definition, binding the arguments and calling the body with a fresh
 * Task. For a queued message, run_message turns the result or exception into a RunOutcome and
 * leaves acting on it to the caller. apply_locally runs a signature in the calling thread instead,
 * repeating at once on RetryRequest and letting other exceptions through.
 */
#include "vesk_core/tasks/executor.hpp"

#include <exception>

#include "vesk_core/exception.hpp"
#include "vesk_core/log/log.hpp"
#include "vesk_core/log/log_text.hpp"
#include "vesk_core/tasks/arguments.hpp"
#include "vesk_core/tasks/task.hpp"
#include "vesk_core/tasks/task_app.hpp"
#include "vesk_core/tasks/task_errors.hpp"
#include "vesk_core/tasks/task_log.hpp"

namespace vesk_core::tasks {

spdlog::logger& task_log() {
    static const auto log = log::get("vesk_core.tasks");
    return *log;
}

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Throws instead of returning null, so callers can use the reference directly.
const TaskDefinition& definition_of(const TaskApp& app, const std::string& name) {
    const TaskDefinition* definition = app.registry().find(name);
    if (definition == nullptr) throw UnknownTaskError("Unknown task: " + name);
    return *definition;
}

}  // namespace

// Keeps the id and arguments and raises only the retry count, on a copy.
TaskMessage RunOutcome::next_run(const TaskMessage& message) {
    TaskMessage next = message;
    ++next.retries;
    return next;
}

// The null check comes first because rethrowing a null exception_ptr is undefined. Handlers are
// tried in order, so a VeskException yields its message() before the general what() case is
// reached.
std::string describe_exception(std::exception_ptr error) {
    if (!error) return "no error given";
    try {
        std::rethrow_exception(error);
    } catch (const VeskException& e) {
        return e.message();
    } catch (const std::exception& e) {
        return e.what();
    } catch (const RetryRequest&) {
        return "retry requested";
    } catch (...) {
        return "unknown error";
    }
}

// The same as a log line may hold it.
std::string describe_for_log(std::exception_ptr error) {
    if (!error) return "no error given";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return log::log_text_of(e);
    } catch (...) {
        // What is not a std::exception has no text of its own, so the fixed phrases above serve.
        return describe_exception(error);
    }
}

// Passes copies of the arguments, leaving the message whole for a later next_run.
RunOutcome run_message(TaskApp& app, const TaskMessage& message) {
    return run_message(app, message, message.args, message.kwargs);
}

// Consumes args and kwargs; those inside message are not read here. An unknown task or a binding
// error is thrown inside the try, so it also ends as a Failure outcome.
RunOutcome run_message(TaskApp& app, const TaskMessage& message, Json args, Json kwargs) {
    const auto start = std::chrono::steady_clock::now();
    RunOutcome outcome;
    try {
        const TaskDefinition& definition = definition_of(app, message.task);
        const Json arguments = bind_arguments(definition, std::move(args), std::move(kwargs));
        Task task(app, definition, message.id, message.retries, false);
        outcome.value = definition.body(task, arguments);
        outcome.kind = RunOutcome::Kind::Success;
        task_log().debug("Task {}[{}] succeeded in {:.6f}s", message.task, message.id, seconds_since(start));
    } catch (const RetryRequest& retry) {
        // This handler must precede the catch-all, or a requested retry would be reported as a
        // failure. A message with retries 0 is logged as retry 1, the count next_run gives it.
        outcome.kind = RunOutcome::Kind::Retry;
        outcome.countdown = retry.countdown;
        outcome.error = describe_exception(retry.error);
        outcome.log_error = describe_for_log(retry.error);
        task_log().warn("Task {}[{}] retry {} in {:.3f}s: {}", message.task, message.id, message.retries + 1,
                       std::chrono::duration<double>(retry.countdown).count(), outcome.log_error);
    } catch (...) {
        outcome.kind = RunOutcome::Kind::Failure;
        outcome.error = describe_exception(std::current_exception());
        outcome.log_error = describe_for_log(std::current_exception());
        task_log().error("Task {}[{}] raised after {:.3f}s: {}", message.task, message.id, seconds_since(start),
                        outcome.log_error);
    }
    return outcome;
}

void run_given_up(TaskApp& app, const TaskMessage& message) {
    try {
        const TaskDefinition& definition = definition_of(app, message.task);
        // Without a hook, nothing is bound, so bad arguments cause no log line. Errors from the
        // lookup, binding or hook are logged and go no further.
        if (!definition.on_given_up) return;
        definition.on_given_up(app, bind_arguments(definition, message.args, message.kwargs));
    } catch (...) {
        task_log().error("Task {}[{}] could not clean up after being given up: {}", message.task, message.id,
                         describe_for_log(std::current_exception()));
    }
}

// The explicit copy is a temporary, which selects the overload below; passing signature itself
// would call this function again without end.
Json apply_locally(TaskApp& app, const Signature& signature) { return apply_locally(app, Signature(signature)); }

Json apply_locally(TaskApp& app, Signature&& signature) {
    // Looked up before the signature is moved from, since the name is read from it.
    const TaskDefinition& definition = definition_of(app, signature.task);
    TaskMessage message = TaskMessage::from_signature(std::move(signature));
    // Bound once and const, so each attempt sees the same arguments.
    const Json arguments = bind_arguments(definition, std::move(message.args), std::move(message.kwargs));
    // Ends when the body returns or throws something other than RetryRequest; the requested
    // countdown is not waited for. Two retry requests followed by a return make three attempts,
    // with retries 0, 1 and 2.
    for (int retries = 0;; ++retries) {
        Task task(app, definition, message.id, retries, true);
        try {
            return definition.body(task, arguments);
        } catch (const RetryRequest& retry) {
            task_log().warn("Task {}[{}] retry {} at once (run in the caller): {}", message.task, message.id,
                           retries + 1, describe_for_log(retry.error));
        }
    }
}

}  // namespace vesk_core::tasks
