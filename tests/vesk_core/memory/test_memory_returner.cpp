/*
 * Checks when freed heap memory is handed back to the system, first by feeding hand-written
 * figures to the deciding rule, then by letting a running returner act on a fake heap and on the
 * process's real one. The rule carries state: each look is judged against the look before and
 * against a base that returned() sets, so the order of calls is part of every case. In the fake
 * heap, the test thread and the returner's share one set of figures under a mutex.
 */
#include "vesk_core/memory/memory_returner.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace memory_returner_test {
namespace {

using vesk_core::memory::HeapLook;
using vesk_core::memory::MemoryReturner;
using vesk_core::memory::MemoryReturnRule;

constexpr std::size_t kMiB = std::size_t{1} << 20;

TEST(MemoryReturnRule, ReturnsOnceAfterLargeGrowthHasSettledAndAgainOnlyAfterNewGrowth) {
    MemoryReturnRule rule(16 * kMiB);
    struct Step {
        HeapLook look;
        bool returns;
        const char* why;
    };
    // Figures are free bytes, then resident bytes. One rule sees all the rows, so each answer
    // depends on those above it.
    const std::vector<Step> steps{
        {{0, 30 * kMiB}, false, "the first look only measures"},
        {{1 * kMiB, 300 * kMiB}, false, "still growing"},
        {{200 * kMiB, 301 * kMiB}, true, "settled, large and free"},
        // returned() below: 32 MiB stay resident.
        {{200 * kMiB, 40 * kMiB}, false, "only 8 MiB above what stayed"},
        {{5 * kMiB, 90 * kMiB}, false, "grew by 50 MiB since the look before"},
        {{5 * kMiB, 90 * kMiB}, false, "settled, but the heap holds little free"},
        {{60 * kMiB, 90 * kMiB}, true, "settled with 60 MiB free"},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(steps[i].why);
        EXPECT_EQ(rule.time_to_return(steps[i].look), steps[i].returns);
        // Tied to row positions: rows 2 and 6 are the ones that answer true, and a row added above
        // them shifts both indexes. The resident size passed here becomes the new base, so 40 MiB
        // in row 3 is only 8 above 32, under the 16 MiB threshold.
        if (i == 2) rule.returned({200 * kMiB, 32 * kMiB});
        if (i == 6) rule.returned({60 * kMiB, 31 * kMiB});
    }
    // What the system took back by itself lowers the base: from 20 MiB, 37 MiB is growth.
    EXPECT_FALSE(rule.time_to_return({0, 20 * kMiB}));
    // 14 MiB above the lowered base of 20, so still short; the next look, at 37, is 17 above it
    // and only 3 more than this one.
    EXPECT_FALSE(rule.time_to_return({30 * kMiB, 34 * kMiB}));
    EXPECT_TRUE(rule.time_to_return({30 * kMiB, 37 * kMiB}));
}

// A burst's threads leave one by one after it, and what they free shows in neither figure
// the rule measures: a process that stays still is handed back once all the same.
TEST(MemoryReturnRule, AStillProcessIsHandedBackOnceUntilItsSizeMoves) {
    MemoryReturnRule rule(16 * kMiB);
    EXPECT_FALSE(rule.time_to_return({0, 30 * kMiB}));
    EXPECT_FALSE(rule.time_to_return({1 * kMiB, 700 * kMiB}));
    EXPECT_TRUE(rule.time_to_return({40 * kMiB, 701 * kMiB}));
    rule.returned({20 * kMiB, 300 * kMiB});
    // Far below the 300 MiB left by the hand-back, so growth cannot trigger a return here; only
    // the count of still looks can.
    EXPECT_FALSE(rule.time_to_return({20 * kMiB, 80 * kMiB})) << "the threads left; it moved";
    for (int look = 1; look < MemoryReturnRule::kQuietLooks; ++look) {
        EXPECT_FALSE(rule.time_to_return({20 * kMiB, 80 * kMiB})) << "still for " << look << " looks";
    }
    EXPECT_TRUE(rule.time_to_return({20 * kMiB, 80 * kMiB})) << "still for long enough";
    rule.returned({20 * kMiB, 40 * kMiB});
    // Same figures as those given to returned(), so the size has not moved and twice the quiet
    // looks bring nothing.
    for (int look = 0; look < 2 * MemoryReturnRule::kQuietLooks; ++look) {
        EXPECT_FALSE(rule.time_to_return({20 * kMiB, 40 * kMiB})) << "once, until its size moves";
    }
}

// The heap a test sets; looks and hand-backs are counted.
struct FakeHeap {
    std::mutex mutex;
    HeapLook now{0, 30 * kMiB};
    std::atomic<int> returns{0};

    void set(HeapLook look) {
        const std::lock_guard lock(mutex);
        now = look;
    }
    MemoryReturner::Options options() {
        MemoryReturner::Options out;
        out.period = std::chrono::milliseconds(5);
        // Both callbacks hold a pointer to this heap, which must outlive the returner built from
        // them.
        out.look = [this] {
            const std::lock_guard lock(mutex);
            return now;
        };
        out.give_back = [this] {
            ++returns;
            const std::lock_guard lock(mutex);
            // Free bytes stay as set; only the fall in resident size keeps the next looks from
            // returning again.
            now.resident_bytes = 31 * kMiB;
        };
        return out;
    }
};

bool waited_for(const std::function<bool()>& done) {
    // Gives up after 2000 sleeps of at least 1 ms, then asks one last time.
    for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
}

TEST(MemoryReturner, HandsBackWithinItsPeriodOnceAndStopsWithItsOwner) {
    FakeHeap heap;
    {
        const MemoryReturner returner(heap.options());
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(heap.returns.load(), 0) << "an idle heap is left alone";
        heap.set({400 * kMiB, 600 * kMiB});
        EXPECT_TRUE(waited_for([&] { return heap.returns.load() == 1; }));
        // Several 5 ms periods, which also give the callback time to store its 31 MiB, as it
        // counts the return before it writes the figure.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(heap.returns.load(), 1) << "memory handed back is not handed back again";
        heap.set({400 * kMiB, 500 * kMiB});
        EXPECT_TRUE(waited_for([&] { return heap.returns.load() == 2; }));
    }
    // The returner is gone by now, so even this growth must leave the count at 2.
    heap.set({400 * kMiB, 900 * kMiB});
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(heap.returns.load(), 2);
}

#if !defined(__SANITIZE_ADDRESS__)
// The real heap: 64 MiB in 4 KiB blocks, freed but for a last block that keeps the top of
// the heap from shrinking by itself, goes back to the system within a few periods.
TEST(MemoryReturner, AFreedLargeHeapGoesBackToTheSystem) {
    MemoryReturner::Options options;
    options.period = std::chrono::milliseconds(10);
    const MemoryReturner returner(options);
    std::vector<std::unique_ptr<char[]>> blocks;
    for (std::size_t i = 0; i < 16384; ++i) {
        blocks.push_back(std::make_unique<char[]>(4096));
        for (std::size_t at = 0; at < 4096; at += 512) blocks.back()[at] = static_cast<char>(at);
    }
    const std::size_t grown = vesk_core::memory::look_at_heap().resident_bytes;
    auto last = std::move(blocks.back());
    blocks.clear();
    // Adding to the left side avoids an unsigned wrap should the resident size rise above the
    // earlier measure. 48 of the 64 MiB must go, which leaves room for what the allocator keeps.
    EXPECT_TRUE(waited_for([&] { return vesk_core::memory::look_at_heap().resident_bytes + 48 * kMiB < grown; }))
        << "resident " << vesk_core::memory::look_at_heap().resident_bytes << " after " << grown;
}
#endif

}  // namespace
}  // namespace memory_returner_test
