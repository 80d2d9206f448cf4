// When a thread that ticks on its own hands back its heap cache: once it has allocated
// nothing for the quiet time, once per quiet stretch, and never while it works.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include "vesk_core/memory/heap_cache_hand_back.hpp"

namespace {

using vesk_core::memory::QuietThreadCache;
using namespace std::chrono_literals;

TEST(QuietThreadCache, HandsBackOncePerQuietStretchAndNeverWhileTheThreadWorks) {
    std::uint64_t allocated = 0;
    int handed_back = 0;
    QuietThreadCache cache(2s, {[&] { return allocated; }, [&] { ++handed_back; }});
    const auto start = QuietThreadCache::Clock::time_point{} + 1h;
    const auto at = [&](std::chrono::milliseconds offset) { cache.tick(start + offset); };

    // A thread that has not allocated since it started has nothing to hand back.
    for (auto t = 0ms; t <= 5s; t += 250ms) at(t);
    EXPECT_EQ(handed_back, 0);

    // Working: its allocations move at every tick, for longer than the quiet time.
    for (std::chrono::milliseconds t = 6s; t <= 12s; t += 250ms) {
        allocated += 4096;
        at(t);
    }
    EXPECT_EQ(handed_back, 0);

    // Quiet: handed back once the quiet time has passed since the last allocation, and once.
    at(13s);
    at(13750ms);
    EXPECT_EQ(handed_back, 0);
    at(14s);
    EXPECT_EQ(handed_back, 1);
    for (auto t = 14500ms; t <= 30s; t += 250ms) at(t);
    EXPECT_EQ(handed_back, 1);

    // Work again, then quiet again: a second hand-back.
    allocated += 64;
    at(31s);
    at(33s);
    EXPECT_EQ(handed_back, 2);
}

}  // namespace
