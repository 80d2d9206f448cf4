#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <thread>

#include "vesk_core/http/worker_pool.hpp"
#include "vesk_core/threading/blocking_region.hpp"

namespace worker_pool_tests {

using namespace std::chrono_literals;
using vesk_core::http::WorkerPool;
using vesk_core::threading::BlockingRegion;

// A stall watch too slow to matter within a test: only the running limit and the
// blocking regions decide what runs.
constexpr auto kNoRescue = std::chrono::milliseconds{60'000};

void submit(WorkerPool& pool, WorkerPool::Job job) { ASSERT_TRUE(pool.submit(job)); }

void spin_for(std::chrono::microseconds length) {
    const auto until = std::chrono::steady_clock::now() + length;
    while (std::chrono::steady_clock::now() < until) {
    }
}

TEST(WorkerPool, RunsNoMoreThanTheRunningLimitOfBusyJobsAtOnce) {
    WorkerPool pool(32, 2, kNoRescue);
    std::atomic<int> now{0};
    std::atomic<int> most{0};
    std::atomic<int> done{0};
    for (int i = 0; i < 12; ++i) {
        submit(pool, [&] {
            const int running = ++now;
            int seen = most.load();
            while (running > seen && !most.compare_exchange_weak(seen, running)) {
            }
            spin_for(3ms);
            --now;
            ++done;
        });
    }
    pool.shutdown();
    EXPECT_EQ(done.load(), 12);
    EXPECT_EQ(most.load(), 2);
    EXPECT_LE(pool.thread_count(), 2u);
}

// running() counts the jobs on the CPU: a job waiting in a blocking region is not one.
TEST(WorkerPool, RunningCountsJobsOutsideTheirBlockingRegions) {
    WorkerPool pool(4, 4, kNoRescue);
    std::promise<std::size_t> inside;
    std::promise<std::size_t> outside;
    auto seen_inside = inside.get_future();
    auto seen_outside = outside.get_future();
    submit(pool, [&] {
        {
            const BlockingRegion region;
            inside.set_value(pool.running());
        }
        outside.set_value(pool.running());
    });
    ASSERT_EQ(seen_inside.wait_for(10s), std::future_status::ready);
    ASSERT_EQ(seen_outside.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(seen_inside.get(), 0u);
    EXPECT_EQ(seen_outside.get(), 1u);
    pool.shutdown();
    EXPECT_EQ(pool.running(), 0u);
}

// With one running place, a job that waits for a later job can only finish if its wait
// gives the place up: inside a blocking region at once, outside it through the stall watch.
TEST(WorkerPool, AJobWaitingForALaterOneLetsItRun) {
    for (const bool announced : {true, false}) {
        SCOPED_TRACE(announced ? "in a blocking region" : "unannounced, rescued by the stall watch");
        WorkerPool pool(8, 1, announced ? kNoRescue : 5ms);
        std::promise<void> later_ran;
        auto later = later_ran.get_future();
        std::promise<bool> waited;
        auto outcome = waited.get_future();
        submit(pool, [&] {
            std::optional<BlockingRegion> region;
            if (announced) region.emplace();
            waited.set_value(later.wait_for(20s) == std::future_status::ready);
        });
        submit(pool, [&] { later_ran.set_value(); });
        ASSERT_EQ(outcome.wait_for(30s), std::future_status::ready);
        EXPECT_TRUE(outcome.get());
    }
}

// A place freed by a job entering a blocking region and a job queued at the same moment
// must find each other, with no stall watch to rescue a miss.
TEST(WorkerPool, AJobQueuedAsAPlaceIsFreedStartsAtOnce) {
    for (int round = 0; round < 300; ++round) {
        WorkerPool pool(4, 1, kNoRescue);
        std::promise<void> later_ran;
        auto later = later_ran.get_future();
        std::promise<bool> waited;
        auto outcome = waited.get_future();
        submit(pool, [&] {
            const BlockingRegion region;
            waited.set_value(later.wait_for(5s) == std::future_status::ready);
        });
        std::thread queuer([&] { submit(pool, [&] { later_ran.set_value(); }); });
        queuer.join();
        ASSERT_EQ(outcome.wait_for(10s), std::future_status::ready);
        ASSERT_TRUE(outcome.get()) << "round " << round;
    }
}

// The shutdown wakes the stall watch in the middle of its tick. Taken for a stall, that
// wake let a queued job run beside a busy one, past the running limit.
TEST(WorkerPool, AShutdownDuringTheStallWatchsTickLendsNoPlace) {
    WorkerPool pool(4, 1, kNoRescue);
    std::atomic<bool> second_ran{false};
    std::promise<void> first_started;
    std::promise<bool> overlapped;
    auto outcome = overlapped.get_future();
    submit(pool, [&] {
        first_started.set_value();
        const auto until = std::chrono::steady_clock::now() + 300ms;
        while (!second_ran && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
        overlapped.set_value(second_ran.load());
    });
    first_started.get_future().wait();
    submit(pool, [&] { second_ran = true; });
    std::this_thread::sleep_for(30ms);  // the watch is in its tick
    std::thread stopper([&] { pool.shutdown(); });
    EXPECT_FALSE(outcome.get());
    stopper.join();
    EXPECT_TRUE(second_ran.load());
}

TEST(WorkerPool, ShutdownFinishesQueuedJobsAndRefusesLaterOnes) {
    WorkerPool pool(4, 1, kNoRescue);
    std::atomic<int> done{0};
    for (int i = 0; i < 50; ++i) {
        submit(pool, [&] {
            const BlockingRegion nested_outer;
            { const BlockingRegion nested_inner; }  // an inner region reports nothing twice
            ++done;
        });
    }
    pool.shutdown();
    EXPECT_EQ(done.load(), 50);
    WorkerPool::Job late = [&] { ++done; };
    EXPECT_FALSE(pool.submit(late));
    EXPECT_EQ(done.load(), 50);
}

TEST(WorkerPool, ShutdownWithJobsQueuedBehindWaitingOnesLetsThemRun) {
    // Both threads wait in regions, so places are free but no thread is: the third job
    // stays queued while the shutdown begins and must still run once a thread comes back.
    WorkerPool pool(2, 1, kNoRescue);
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::atomic<int> waiting{0};
    std::atomic<int> done{0};
    for (int i = 0; i < 2; ++i) {
        submit(pool, [&] {
            {
                const BlockingRegion region;
                ++waiting;
                released.wait();
            }
            ++done;
        });
    }
    while (waiting.load() < 2) std::this_thread::sleep_for(1ms);
    submit(pool, [&] { ++done; });
    std::thread stopper([&] { pool.shutdown(); });
    std::this_thread::sleep_for(20ms);  // the shutdown has begun with the job queued
    // A job entering a region at this point needs the pool's lock before it can count
    // itself out; anything else that takes the lock shows whether the shutdown freed it.
    auto probe = std::async(std::launch::async, [&] { return pool.thread_count(); });
    const bool lock_free = probe.wait_for(2s) == std::future_status::ready;
    release.set_value();
    stopper.join();
    EXPECT_TRUE(lock_free) << "the pool's lock stayed taken while the shutdown waited for queued jobs";
    EXPECT_EQ(done.load(), 3);
}

// A burst of waiting jobs makes a thread each; once it is over, every thread but one ends
// (a burst's stacks and per-thread state go back), and the next burst is served by
// threads made again. Threads that left are joined by the shutdown.
TEST(WorkerPool, IdleThreadsEndAllButTheLast) {
    WorkerPool pool(16, 2, kNoRescue, 50ms);
    const auto burst = [&pool](int jobs) {
        std::promise<void> release;
        const std::shared_future<void> released = release.get_future().share();
        std::atomic<int> waiting{0};
        std::atomic<int> done{0};
        for (int i = 0; i < jobs; ++i) {
            submit(pool, [&] {
                {
                    const BlockingRegion region;
                    ++waiting;
                    released.wait();
                }
                ++done;
            });
        }
        while (waiting.load() < jobs) std::this_thread::sleep_for(1ms);
        release.set_value();
        while (done.load() < jobs) std::this_thread::sleep_for(1ms);
    };
    const auto settles_at = [&pool](std::size_t threads) {
        for (int i = 0; i < 500 && pool.thread_count() != threads; ++i) std::this_thread::sleep_for(10ms);
        return pool.thread_count();
    };
    burst(8);
    EXPECT_EQ(pool.thread_count(), 8u);
    EXPECT_EQ(settles_at(1), 1u);
    burst(8);
    EXPECT_EQ(settles_at(1), 1u);
    std::atomic<int> late{0};
    submit(pool, [&] { ++late; });
    pool.shutdown();
    EXPECT_EQ(late.load(), 1);
}

}  // namespace worker_pool_tests
