// A worker's part in a call's budget on a Redis of its own (append-only file, fsync always)
// that is killed while a task of the call spends and started again on its file after the
// task ended: what the task spent meanwhile reaches the call's hash once Redis answers, and
// the call's next task in the worker (a rerun of the one whose run failed meanwhile) goes on
// from that total, not from the one Redis kept.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "support/child_processes.hpp"
#include "support/temp_dir.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_core/redis/redis_client.hpp"
#include "vesk_core/tasks/redis_call_budget.hpp"
#include "vesk_core/tasks/task_message.hpp"
#include "vesk_core/threading/call_budget.hpp"

namespace redis_call_budget_test {

using namespace std::chrono_literals;
namespace th = vesk_core::threading;
namespace tasks = vesk_core::tasks;

constexpr std::size_t kLimit = 120;

// Charges the calling thread's budget until a limit stops it; how many passed.
std::size_t spend_until_stopped() {
    std::size_t passed = 0;
    try {
        for (; passed <= kLimit; ++passed) th::charge_outside_request("X");
    } catch (const vesk_core::OutsideAnswerError&) {
    }
    return passed;
}

TEST(RunningTaskBudgets, WhatEndedTasksSpentWhileRedisWasAwayReachesItAndTheCallsNextTaskGoesOnFromIt) {
    vesk_test::TempDir dir;
    vesk_test::RedisServer server(dir.str());
    const auto pool = std::make_shared<vesk_core::redis::RedisPool>(
        vesk_core::redis::RedisPool::Token{}, vesk_core::redis::RedisUrl::parse(server.url()), 2, tasks::kBudgetCountTimeout);
    const tasks::RedisTaskKeys keys("budget-test");
    const th::CallLimits limits{kLimit, 1 << 20};
    tasks::TaskMessage message;
    {
        // The call that queues the task, in another process: it names itself in the hash.
        const th::CallBudgetScope call(std::make_shared<th::CallBudget>(limits));
        message.budget = tasks::share_current_budget(pool, keys, 1h, "call");
    }
    ASSERT_TRUE(message.budget);
    const auto requests = [&] {
        return vesk_core::redis::RedisConnection(vesk_core::redis::RedisUrl::parse(server.url()), 1s)
            .command({"HGET", keys.budget(*message.budget), "requests"})
            .str;
    };

    tasks::RunningTaskBudgets worker(pool, keys, 1h, "worker");
    {
        const th::CallBudgetScope task(worker.for_task(message, limits));
        for (int i = 0; i < 40; ++i) th::charge_outside_request("X");
        server.kill();
        // 80 remained, shared by the call's process and this worker.
        EXPECT_EQ(spend_until_stopped(), 40u);
    }
    server.start();
    EXPECT_EQ(requests(), "40") << "Redis came back with what it had written";

    // The worker's upkeep adds what the ended task spent, its refused request with it, once
    // Redis is due to be asked again (a second after it failed).
    EXPECT_TRUE(vesk_test::wait_until(
        [&] {
            worker.send_unsent();
            return requests() == "81";
        },
        5s))
        << requests();
    // The task run again goes on from there: 39 remain.
    {
        const th::CallBudgetScope rerun(worker.for_task(message, limits));
        EXPECT_EQ(spend_until_stopped(), 39u);
    }
    EXPECT_EQ(requests(), "121");
}

}  // namespace redis_call_budget_test
