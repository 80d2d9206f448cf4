#pragma once
// A worker process's engine room: threads that read the task stream through the
// consumer group, run each message, and end it with one atomic step (result once,
// chord join, acknowledgement); a maintenance thread that beats the heartbeat, moves
// due retries onto the stream, keeps this worker's running messages fresh and takes
// over messages that a dead worker held longer than the visibility time-out.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "vesk_core/redis/redis_client.hpp"
#include "vesk_core/tasks/redis_call_budget.hpp"
#include "vesk_core/tasks/redis_task_keys.hpp"
#include "vesk_core/tasks/task_message.hpp"
#include "vesk_core/tasks/task_settings.hpp"
#include "vesk_core/threading/abandonment.hpp"
#include "vesk_core/threading/call_budget.hpp"

namespace vesk_core::tasks {

class TaskApp;
struct RunOutcome;

struct WorkerOptions {
    std::size_t concurrency = 1;
    std::chrono::milliseconds visibility_timeout = std::chrono::seconds(30);
    std::chrono::milliseconds result_ttl = std::chrono::hours(24);
    std::chrono::milliseconds block = std::chrono::seconds(1);
    std::chrono::milliseconds heartbeat_interval = std::chrono::seconds(1);
    std::chrono::milliseconds heartbeat_ttl = std::chrono::seconds(5);
    // A message delivered this often without ever finishing (it keeps killing its
    // workers) is failed instead of being handed out again.
    int max_deliveries = 10;
    // How long running tasks may go on after stop(). Then they are abandoned: their
    // outside calls are refused, and a task that did not succeed is left unacknowledged,
    // for another worker to take over once this one's hold lapses.
    std::chrono::milliseconds stop_grace = std::chrono::seconds(5);
    // What each task may ask of outside services and keep of their answers
    // (VESK_MAX_CALL_REQUESTS, VESK_MAX_WALK_BYTES, VESK_MAX_ANSWER_TREE_BYTES): spent with
    // the call that queued the task (counted in Redis), or a budget of its own for a task
    // queued outside any call.
    threading::CallLimits call_limits{};

    static WorkerOptions from_settings(const TaskSettings& settings, std::size_t concurrency);
};

class RedisWorker {
public:
    RedisWorker(TaskApp& app, redis::RedisUrl url, RedisTaskKeys keys, WorkerOptions options);
    ~RedisWorker();
    RedisWorker(const RedisWorker&) = delete;
    RedisWorker& operator=(const RedisWorker&) = delete;

    // Runs until stop(): waits for Redis when it is down, then consumes. Returns after
    // the running tasks have ended (or were abandoned) and the heartbeat is removed.
    void run();
    // Thread-safe; nothing new is taken, running tasks get stop_grace to finish.
    void stop();
    const std::string& id() const noexcept { return id_; }

private:
    struct Entry {
        std::string id;
        std::string payload;
        bool redelivered = false;
    };

    void consume();
    void maintain();
    std::vector<Entry> read_new(redis::RedisConnection& connection);
    void handle(std::unique_ptr<redis::RedisConnection>& connection, const Entry& entry);
    // Puts a chord callback's stored member results in front of its arguments. False when
    // the worker stopped first; `missing` names a result that is no longer stored.
    bool gather_chord_results(std::unique_ptr<redis::RedisConnection>& connection, TaskMessage& message,
                              std::string& missing);
    void end_with(std::unique_ptr<redis::RedisConnection>& connection, const std::string& entry_id,
                  const TaskMessage& message, const RunOutcome& outcome);
    void drop_entry(redis::RedisConnection& connection, const std::string& entry_id);
    int deliveries(redis::RedisConnection& connection, const std::string& entry_id);
    void ensure_group(redis::RedisConnection& connection);
    void beat(redis::RedisConnection& connection);
    void touch_held(redis::RedisConnection& connection);
    void claim_abandoned(redis::RedisConnection& connection);
    void forget_departed(redis::RedisConnection& connection);
    std::unique_ptr<redis::RedisConnection> connect(std::chrono::milliseconds timeout);
    // Runs `step` until it succeeds or the worker stops, reconnecting in between.
    template <class Step>
    bool with_retries(std::unique_ptr<redis::RedisConnection>& connection, const char* doing, Step&& step);
    void pause(std::chrono::milliseconds duration);

    TaskApp& app_;
    const redis::RedisUrl url_;
    const RedisTaskKeys keys_;
    const WorkerOptions options_;
    const std::string id_;
    // The budgets of the calls whose tasks run here, counted in Redis on a pool of their
    // own while the tasks spend them on their own threads.
    RunningTaskBudgets budgets_;
    std::string heartbeat_;

    std::atomic<bool> stopping_{false};
    threading::Abandonment abandonment_;  // of the running tasks, at the stop's grace
    std::mutex stop_mutex_;
    std::condition_variable stop_signal_;

    std::mutex held_mutex_;
    std::set<std::string> held_;          // entries this worker runs or has claimed
    std::deque<Entry> claimed_;           // taken over from dead workers, not started yet
};

}  // namespace vesk_core::tasks
