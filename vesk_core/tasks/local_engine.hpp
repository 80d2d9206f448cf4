#pragma once
// The in-process engine, the default when no Redis is configured. It has no workers,
// so a ping answers an empty list and the request road runs the work itself; what is
// sent anyway (fire and forget, retries, chords) runs on a small pool of threads in
// this process, started on the first send. Work still queued when the engine stops
// is dropped with a warning: nothing outlives the process without a broker. Work still
// running then is abandoned (threading/abandonment.hpp): its outside calls are refused,
// so the stop does not wait for an outside service.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <queue>
#include <thread>
#include <unordered_map>
#include <vector>

#include "vesk_core/tasks/executor.hpp"
#include "vesk_core/tasks/task_engine.hpp"
#include "vesk_core/threading/abandonment.hpp"
#include "vesk_core/threading/call_budget.hpp"

namespace vesk_core::tasks {

class LocalEngine : public TaskEngine {
public:
    // `threads` runs at most that many tasks at once; the last `kept_results` ends are
    // kept for result().
    explicit LocalEngine(std::size_t threads = 4, std::size_t kept_results = 10000);
    ~LocalEngine() override;

    void attach(TaskApp& app) override;
    void send(const TaskMessage& message) override;
    void start_chord(const ChordPlan& plan) override;
    std::vector<Json> ping(std::chrono::milliseconds) override { return {}; }
    std::optional<TaskResult> result(const std::string& id) override;
    void shutdown() override;
    std::string describe() const override { return "in-process"; }

private:
    using Clock = std::chrono::steady_clock;
    struct Scheduled {
        Clock::time_point due;
        std::uint64_t sequence;
        TaskMessage message;
        // The budget of the call that queued the task (threading/call_budget.hpp): its
        // retries and the tasks it queues spend the same one.
        std::shared_ptr<threading::CallBudget> budget{};
    };
    struct Later {
        bool operator()(const Scheduled& a, const Scheduled& b) const {
            return a.due != b.due ? a.due > b.due : a.sequence > b.sequence;
        }
    };
    struct ChordState {
        ChordPlan plan;
        std::vector<std::optional<Json>> results;
        std::size_t done = 0;
    };

    void enqueue(TaskMessage message, Clock::time_point due);
    void work();
    void finish(const TaskMessage& message, RunOutcome outcome);
    void record(const std::string& id, TaskResult result);
    void join_chord(const TaskMessage& member, const Json& value);
    // `error` is recorded; `log_error` is what the log says of it.
    void fail_chord(const TaskMessage& member, const std::string& error, const std::string& log_error);

    TaskApp* app_ = nullptr;
    const std::size_t thread_count_;
    const std::size_t kept_results_;

    std::mutex queue_mutex_;
    std::condition_variable wake_;
    std::priority_queue<Scheduled, std::vector<Scheduled>, Later> queue_;
    std::vector<std::thread> threads_;
    std::uint64_t sequence_ = 0;
    bool stopping_ = false;
    threading::Abandonment abandonment_;  // of the running tasks, at shutdown

    std::mutex results_mutex_;
    std::unordered_map<std::string, TaskResult> results_;
    std::deque<std::string> result_order_;

    std::mutex chords_mutex_;
    std::unordered_map<std::string, std::shared_ptr<ChordState>> chords_;
};

}  // namespace vesk_core::tasks
