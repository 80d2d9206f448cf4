#pragma once
// How sent tasks reach whoever runs them. The in-process engine runs them on a small
// pool of its own; the Redis engine puts them on a stream that `vesk worker` reads.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/tasks/chord_plan.hpp"
#include "vesk_core/tasks/task_message.hpp"
#include "vesk_core/tasks/task_result.hpp"

namespace vesk_core::tasks {

class TaskApp;

class TaskEngine {
public:
    virtual ~TaskEngine() = default;

    // Called once by the application that owns the engine, before any other call.
    virtual void attach(TaskApp& app) { (void)app; }
    // Queues one message; returns once it is handed over, without waiting for the run.
    virtual void send(const TaskMessage& message) = 0;
    // Starts a chord at once, as one step: either every member is queued or none is.
    virtual void start_chord(const ChordPlan& plan) = 0;
    // One reply per worker that answered within `timeout`; throws when the broker
    // cannot be asked.
    virtual std::vector<Json> ping(std::chrono::milliseconds timeout) = 0;
    // The recorded end of a sent task, or nullopt while it has none (or it was dropped).
    virtual std::optional<TaskResult> result(const std::string& id) = 0;
    // The id under which tasks queued now spend the calling thread's budget in other
    // processes, or none where no other process runs them (the in-process engine's tasks
    // hold the budget itself).
    virtual std::optional<std::string> share_call_budget() { return std::nullopt; }
    // Stops the engine's own threads; the application calls it before it goes.
    virtual void shutdown() {}
    // "in-process" or the broker's address without credentials.
    virtual std::string describe() const = 0;
};

}  // namespace vesk_core::tasks
