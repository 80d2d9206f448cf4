#pragma once
// A call's budget on the Redis road: the tasks a call queues run in worker processes, so
// what they spend is counted in Redis, in one hash per call (`<prefix>:budget:<id>`), which
// the call's own process and every worker add to: "requests" and "kept", and one field
// "process:<name>" per process that spends it, whose number divides what remained among them
// while Redis cannot be reached. The hash lasts as long as a task's result, so retries
// queued hours later still find it.
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vesk_core/redis/redis_client.hpp"
#include "vesk_core/tasks/redis_task_keys.hpp"
#include "vesk_core/tasks/task_message.hpp"
#include "vesk_core/threading/call_budget.hpp"

namespace vesk_core::tasks {

// How long one count may wait for Redis: a paused or overloaded server holds up a charge
// this long, after which the budget goes on without the counts for a while.
inline constexpr std::chrono::milliseconds kBudgetCountTimeout{500};

class RedisBudgetCounts final : public threading::SharedBudgetCounts {
public:
    // `process`: this process's name among those that spend the budget.
    RedisBudgetCounts(std::shared_ptr<redis::RedisPool> pool, std::string key, std::chrono::milliseconds ttl,
                      const std::string& process)
        : pool_(std::move(pool)), key_(std::move(key)), ttl_(ttl), process_field_("process:" + process) {}

    std::size_t add_requests(std::size_t count) override { return add({{"requests", count}}); }
    std::size_t add_kept(std::size_t bytes) override { return add({{"kept", bytes}}); }
    // Adds to several fields at once (the seed of a budget shared the first time), naming
    // this process among those that spend it; returns the total of the last.
    std::size_t add(const std::vector<std::pair<std::string, std::size_t>>& amounts);
    std::size_t sharers() const noexcept override { return sharers_.load(std::memory_order_relaxed); }

private:
    std::shared_ptr<redis::RedisPool> pool_;
    std::string key_;
    std::chrono::milliseconds ttl_;
    std::string process_field_;
    std::atomic<std::size_t> sharers_{1};  // the most the hash named
};

// The id under which tasks queued now spend the calling thread's budget (opening its
// counts, seeded with what the call has spent, the first time, under this process's name
// `process`); none outside any call.
std::optional<std::string> share_current_budget(const std::shared_ptr<redis::RedisPool>& pool,
                                                const RedisTaskKeys& keys, std::chrono::milliseconds ttl,
                                                const std::string& process);

// What the tasks taken from the queue in one worker process spend: the budget of the call
// that queued them, one CallBudget for all of a call's tasks running here at once (so that
// while Redis cannot be reached the process goes on with its share of what remained of the
// call once, not once per task), or one of its own for a task that names none. The process's
// part in a call's budget (threading::SharedBudget) outlives its tasks while what they spent
// has not reached Redis: the call's next task here, a rerun among them, goes on with it, and
// the worker's upkeep adds it once Redis answers (send_unsent).
class RunningTaskBudgets {
public:
    // `process`: the worker's name among the processes that spend a call's budget.
    RunningTaskBudgets(std::shared_ptr<redis::RedisPool> pool, RedisTaskKeys keys, std::chrono::milliseconds ttl,
                       std::string process)
        : pool_(std::move(pool)), keys_(std::move(keys)), ttl_(ttl), process_(std::move(process)) {}

    // The budget a task runs within, made with `limits` when none of its call runs here.
    std::shared_ptr<threading::CallBudget> for_task(const TaskMessage& message, const threading::CallLimits& limits);
    // Adds to Redis what the calls' tasks here spent while it could not be reached, when
    // each is due to ask again; stops at the first that finds Redis still away.
    void send_unsent();

private:
    struct Running {
        std::weak_ptr<threading::CallBudget> budget;   // of the call's tasks running here now
        std::shared_ptr<threading::SharedBudget> part;  // this process's part in it
    };
    // Forgets the calls with no task running here and nothing left to add. Under mutex_.
    void forget_finished();

    const std::shared_ptr<redis::RedisPool> pool_;
    const RedisTaskKeys keys_;
    const std::chrono::milliseconds ttl_;
    const std::string process_;
    std::mutex mutex_;
    std::map<std::string, Running> running_;  // by budget id
};

}  // namespace vesk_core::tasks
