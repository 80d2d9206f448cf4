/*
 * Counts what a call spends in a Redis hash that several processes add to. share_current_budget()
 * opens the hash for the calling thread's budget; in a worker, for_task() gives the running tasks
 * of one budget id a common CallBudget, and send_unsent() delivers later what could not be counted
 * at once. RedisBudgetCounts::add() does the counting, and its replies bring back both the new
 * total and the number of processes.
 */
#include "vesk_core/tasks/redis_call_budget.hpp"

#include "vesk_core/tasks/redis_engine.hpp"

namespace vesk_core::tasks {
namespace {

// The fields of a call's hash beside one per process: "requests" and "kept".
constexpr long long kTotalFields = 2;

}  // namespace

// `amounts` must not be empty, as the total is read from the reply to its last entry. Each call
// also restarts the hash's time to live.
std::size_t RedisBudgetCounts::add(const std::vector<std::pair<std::string, std::size_t>>& amounts) {
    std::vector<std::vector<std::string>> commands;
    for (const auto& [field, amount] : amounts) commands.push_back({"HINCRBY", key_, field, std::to_string(amount)});
    commands.push_back({"HSET", key_, process_field_, "1"});
    commands.push_back({"HLEN", key_});
    commands.push_back({"PEXPIRE", key_, std::to_string(ttl_.count())});
    // Not repeated on a closed connection: an increment may have been applied.
    return pool_->run(redis::Repeat::Unsafe, [&](redis::RedisConnection& connection, redis::Attempt) {
        if (pool_->timeout() > kBudgetCountTimeout) connection.set_timeout(kBudgetCountTimeout);  // the pool's again on release
        const auto replies = connection.pipeline(commands);
        for (const auto& reply : replies) expect_ok(reply, "count a call's budget");
        // Only ever more: a hash that lost fields (Redis started again without them) names
        // fewer processes than spend it.
        const long long named = replies[replies.size() - 2].integer - kTotalFields;
        std::size_t held = sharers_.load(std::memory_order_relaxed);
        // A failed exchange reloads `held`, so the loop ends once this number is stored or another
        // thread has stored one at least as high.
        while (named > static_cast<long long>(held) &&
               !sharers_.compare_exchange_weak(held, static_cast<std::size_t>(named), std::memory_order_relaxed)) {
        }
        const long long total = replies[amounts.size() - 1].integer;
        // A negative total would turn into a huge unsigned number.
        return total < 0 ? std::size_t{0} : static_cast<std::size_t>(total);
    });
}

std::optional<std::string> share_current_budget(const std::shared_ptr<redis::RedisPool>& pool,
                                                const RedisTaskKeys& keys, std::chrono::milliseconds ttl,
                                                const std::string& process) {
    threading::CallBudget* budget = threading::current_call_budget();
    if (budget == nullptr) return std::nullopt;
    return budget->share([&](std::size_t requests, std::size_t kept) {
        std::string id = new_task_id();
        auto counts = std::make_shared<RedisBudgetCounts>(pool, keys.budget(id), ttl, process);
        // Seeded before the id is handed back, so a task that carries the id finds what the call
        // had already spent.
        counts->add({{"requests", requests}, {"kept", kept}});
        return std::pair<std::string, std::shared_ptr<threading::SharedBudgetCounts>>(std::move(id), std::move(counts));
    });
}

std::shared_ptr<threading::CallBudget> RunningTaskBudgets::for_task(const TaskMessage& message,
                                                                     const threading::CallLimits& limits) {
    if (!message.budget) return std::make_shared<threading::CallBudget>(limits);
    const std::lock_guard lock(mutex_);
    // Must precede the lookup: a fresh entry has neither budget nor part, so this sweep would
    // erase it and leave `running` dangling.
    forget_finished();
    Running& running = running_[*message.budget];
    if (auto budget = running.budget.lock()) return budget;
    if (!running.part) {
        running.part = std::make_shared<threading::SharedBudget>(
            *message.budget, std::make_shared<RedisBudgetCounts>(pool_, keys_.budget(*message.budget), ttl_, process_));
    }
    auto budget = std::make_shared<threading::CallBudget>(limits, running.part);
    // Held weakly, so the budget ends with the last task that uses it, while `part` stays until
    // the entry is forgotten.
    running.budget = budget;
    return budget;
}

void RunningTaskBudgets::send_unsent() {
    std::vector<std::shared_ptr<threading::SharedBudget>> waiting;
    {
        const std::lock_guard lock(mutex_);
        forget_finished();
        for (const auto& [id, running] : running_) {
            // `part` is set here: an entry without one has no live budget either, and the sweep
            // above has just erased it.
            if (running.part->has_unsent()) waiting.push_back(running.part);
        }
    }
    // Outside the lock: a Redis that hangs holds up the upkeep, not the tasks.
    for (const auto& part : waiting) {
        if (!part->send_unsent_when_due()) break;
    }
}

void RunningTaskBudgets::forget_finished() {
    std::erase_if(running_, [](const auto& entry) {
        return entry.second.budget.expired() && (!entry.second.part || !entry.second.part->has_unsent());
    });
}

}  // namespace vesk_core::tasks
