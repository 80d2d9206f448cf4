#pragma once
// Runs one task message through its registered body: binds the arguments, turns a
// retry request into "run again later", and any other error into a failure. Shared by
// the in-process pool and the Redis worker, so a task behaves the same on both.
#include <chrono>
#include <string>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/tasks/signature.hpp"
#include "vesk_core/tasks/task_message.hpp"

namespace vesk_core::tasks {

class TaskApp;

struct RunOutcome {
    enum class Kind { Success, Retry, Failure };
    Kind kind = Kind::Failure;
    Json value;                           // Success: the return value
    std::string error;                    // Failure: why; Retry: the error that caused it
    // The error as a log line may hold it (vesk_core/log/log_text.hpp): an outside
    // service's words in `error` stay out of the log. Empty: `error` may be logged.
    std::string log_error;
    std::chrono::milliseconds countdown{0};  // Retry: pause before the next run

    // The message of the next run: same id, one more retry.
    static TaskMessage next_run(const TaskMessage& message);
    const std::string& loggable_error() const noexcept { return log_error.empty() ? error : log_error; }
};

// Never throws: an unknown task, bad arguments and errors of the body all come back
// as a Failure, and are logged.
RunOutcome run_message(TaskApp& app, const TaskMessage& message);
// The same with the call's arguments handed over apart (moved in by a worker, whose
// chord callbacks carry megabytes of results); only the name and id of `message` are read.
RunOutcome run_message(TaskApp& app, const TaskMessage& message, Json args, Json kwargs);

// A message failed without its body running: calls the task's on_given_up, if it has
// one. Never throws; an error of the hook is logged.
void run_given_up(TaskApp& app, const TaskMessage& message);

// The local apply: runs the task in the calling thread and returns its value. A retry
// request runs it again at once (a request thread does not sleep through countdowns);
// when the retries are used up the error that caused them is rethrown, so the caller
// sees the same exception the task ended with.
Json apply_locally(TaskApp& app, const Signature& signature);
// The same, taking the signature's arguments over (a fan-out's results are not copied).
Json apply_locally(TaskApp& app, Signature&& signature);

// The text of an exception for logs and recorded failures.
std::string describe_exception(std::exception_ptr error);

}  // namespace vesk_core::tasks
