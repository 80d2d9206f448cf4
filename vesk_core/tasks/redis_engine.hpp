#pragma once
// The Redis engine: sends messages onto a stream that `vesk worker` processes read
// through one consumer group, starts chords as one transaction, pings the workers
// through their heartbeat keys and reads recorded results.
#include <memory>
#include <string>

#include "vesk_core/redis/redis_client.hpp"
#include "vesk_core/tasks/redis_task_keys.hpp"
#include "vesk_core/tasks/task_engine.hpp"
#include "vesk_core/tasks/task_settings.hpp"

namespace vesk_core::tasks {

class RedisEngine : public TaskEngine {
public:
    RedisEngine(std::shared_ptr<redis::RedisPool> pool, const TaskSettings& settings);

    void send(const TaskMessage& message) override;
    void start_chord(const ChordPlan& plan) override;
    // Reads the heartbeat of every known worker on a connection of its own, so the
    // whole ping stays within `timeout` even when Redis does not answer.
    std::vector<Json> ping(std::chrono::milliseconds timeout) override;
    std::optional<TaskResult> result(const std::string& id) override;
    std::optional<std::string> share_call_budget() override;
    std::string describe() const override;

    const RedisTaskKeys& keys() const noexcept { return keys_; }
    const std::shared_ptr<redis::RedisPool>& pool() const noexcept { return pool_; }

private:
    std::shared_ptr<redis::RedisPool> pool_;
    RedisTaskKeys keys_;
    std::chrono::milliseconds result_ttl_;
    // This process's name among those that spend the budgets of the calls it queues for.
    const std::string budget_process_ = new_task_id();
};

// Splits the JSON text of `message` with `value` as its first positional argument into
// the text before and after that argument, so a Lua script can put the argument in
// without parsing JSON. Used for chord error hooks (the failure description).
std::pair<std::string, std::string> split_around_first_argument(const TaskMessage& message);

// Throws RedisError for an error reply, naming what was being done.
const redis::RedisReply& expect_ok(const redis::RedisReply& reply, const std::string& doing);

}  // namespace vesk_core::tasks
