// The calling thread's heap count: it moves with what this thread allocates and frees, and
// not with another thread's work.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <thread>

#include "vesk_core/memory/thread_heap.hpp"

namespace {

using vesk_core::memory::thread_heap_bytes;

constexpr std::size_t kBlock = std::size_t{8} << 20;

TEST(ThreadHeap, FollowsTheThreadsOwnBlocksOnly) {
    const auto start = thread_heap_bytes();
    if (!start) GTEST_SKIP() << "the allocator keeps no count per thread";

    auto block = std::make_unique<char[]>(kBlock);
    const std::int64_t grown = *thread_heap_bytes() - *start;
    EXPECT_GE(grown, static_cast<std::int64_t>(kBlock));
    EXPECT_LT(grown, static_cast<std::int64_t>(kBlock + (std::size_t{1} << 20)));

    // Another thread's block of the same size leaves this thread's count where it was.
    const auto before_other = *thread_heap_bytes();
    std::thread([] {
        auto other = std::make_unique<char[]>(kBlock);
        other[0] = 1;
    }).join();
    EXPECT_LT(std::abs(*thread_heap_bytes() - before_other), static_cast<std::int64_t>(kBlock / 2));

    block.reset();
    EXPECT_LT(std::abs(*thread_heap_bytes() - *start), static_cast<std::int64_t>(kBlock / 2));
}

}  // namespace
