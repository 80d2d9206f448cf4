#pragma once
// A call's budget on the Redis road: the tasks a call queues run in worker processes, so
// what they spend is counted in Redis, in one hash per call (`<prefix>:budget:<id>`,
// "requests" and "kept"), which the call's own process and every worker add to. The hash
// lasts as long as a task's result, so retries queued hours later still find it.
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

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
    RedisBudgetCounts(std::shared_ptr<redis::RedisPool> pool, std::string key, std::chrono::milliseconds ttl)
        : pool_(std::move(pool)), key_(std::move(key)), ttl_(ttl) {}

    std::size_t add_requests(std::size_t count) override { return add({{"requests", count}}); }
    std::size_t add_kept(std::size_t bytes) override { return add({{"kept", bytes}}); }
    // Adds to several fields at once (the seed of a budget shared the first time); returns
    // the total of the last.
    std::size_t add(const std::vector<std::pair<std::string, std::size_t>>& amounts);

private:
    std::shared_ptr<redis::RedisPool> pool_;
    std::string key_;
    std::chrono::milliseconds ttl_;
};

// The id under which tasks queued now spend the calling thread's budget (opening its
// counts, seeded with what the call has spent, the first time); none outside any call.
std::optional<std::string> share_current_budget(const std::shared_ptr<redis::RedisPool>& pool,
                                                const RedisTaskKeys& keys, std::chrono::milliseconds ttl);

// What the tasks taken from the queue in one worker process spend: the budget of the call
// that queued them, one CallBudget for all of a call's tasks running here at once (so that
// while Redis cannot be reached the process goes on with what remained of the call once,
// not once per task), or one of its own for a task that names none.
class RunningTaskBudgets {
public:
    RunningTaskBudgets(std::shared_ptr<redis::RedisPool> pool, RedisTaskKeys keys, std::chrono::milliseconds ttl)
        : pool_(std::move(pool)), keys_(std::move(keys)), ttl_(ttl) {}

    // The budget a task runs within, made with `limits` when none of its call runs here.
    std::shared_ptr<threading::CallBudget> for_task(const TaskMessage& message, const threading::CallLimits& limits);

private:
    const std::shared_ptr<redis::RedisPool> pool_;
    const RedisTaskKeys keys_;
    const std::chrono::milliseconds ttl_;
    std::mutex mutex_;
    std::map<std::string, std::weak_ptr<threading::CallBudget>> running_;  // by budget id
};

}  // namespace vesk_core::tasks
