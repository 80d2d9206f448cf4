#include "vesk_core/tasks/redis_call_budget.hpp"

#include "vesk_core/tasks/redis_engine.hpp"

namespace vesk_core::tasks {

std::size_t RedisBudgetCounts::add(const std::vector<std::pair<std::string, std::size_t>>& amounts) {
    std::vector<std::vector<std::string>> commands;
    for (const auto& [field, amount] : amounts) commands.push_back({"HINCRBY", key_, field, std::to_string(amount)});
    commands.push_back({"PEXPIRE", key_, std::to_string(ttl_.count())});
    // Not repeated on a closed connection: an increment may have been applied.
    return pool_->run(redis::Repeat::Unsafe, [&](redis::RedisConnection& connection, redis::Attempt) {
        if (pool_->timeout() > kBudgetCountTimeout) connection.set_timeout(kBudgetCountTimeout);  // the pool's again on release
        const auto replies = connection.pipeline(commands);
        for (const auto& reply : replies) expect_ok(reply, "count a call's budget");
        const long long total = replies[replies.size() - 2].integer;
        return total < 0 ? std::size_t{0} : static_cast<std::size_t>(total);
    });
}

std::optional<std::string> share_current_budget(const std::shared_ptr<redis::RedisPool>& pool,
                                                const RedisTaskKeys& keys, std::chrono::milliseconds ttl) {
    threading::CallBudget* budget = threading::current_call_budget();
    if (budget == nullptr) return std::nullopt;
    return budget->share([&](std::size_t requests, std::size_t kept) {
        std::string id = new_task_id();
        auto counts = std::make_shared<RedisBudgetCounts>(pool, keys.budget(id), ttl);
        counts->add({{"requests", requests}, {"kept", kept}});
        return std::pair<std::string, std::shared_ptr<threading::SharedBudgetCounts>>(std::move(id), std::move(counts));
    });
}

std::shared_ptr<threading::CallBudget> RunningTaskBudgets::for_task(const TaskMessage& message,
                                                                     const threading::CallLimits& limits) {
    if (!message.budget) return std::make_shared<threading::CallBudget>(limits);
    const std::lock_guard lock(mutex_);
    std::erase_if(running_, [](const auto& entry) { return entry.second.expired(); });
    auto& slot = running_[*message.budget];
    if (auto running = slot.lock()) return running;
    auto budget = std::make_shared<threading::CallBudget>(
        limits, *message.budget, std::make_shared<RedisBudgetCounts>(pool_, keys_.budget(*message.budget), ttl_));
    slot = budget;
    return budget;
}

}  // namespace vesk_core::tasks
