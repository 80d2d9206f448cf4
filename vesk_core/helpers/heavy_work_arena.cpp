#include "vesk_core/helpers/heavy_work_arena.hpp"

#include <optional>

#include "vesk_core/helpers/jemalloc_control.hpp"

namespace vesk_core::helpers {

namespace {

// Made once, on first use: a manual arena, which jemalloc never gives a thread by itself.
int heavy_arena() noexcept {
    static const int index = [] {
        const std::optional<unsigned> made = jemalloc_read<unsigned>("arenas.create");
        return made ? static_cast<int>(*made) : -1;
    }();
    return index;
}

// The calling thread's arena, or -1 when it cannot be read.
int thread_arena() noexcept {
    const std::optional<unsigned> arena = jemalloc_read<unsigned>("thread.arena");
    return arena ? static_cast<int>(*arena) : -1;
}

bool move_thread_to(unsigned arena) noexcept {
    return mallctl("thread.arena", nullptr, nullptr, &arena, sizeof(arena)) == 0;
}

}  // namespace

HeavyWorkArena::HeavyWorkArena() noexcept {
    const int heavy = heavy_arena();  // -1 without jemalloc
    if (heavy < 0) return;
    const int current = thread_arena();
    if (current < 0 || current == heavy) return;
    if (move_thread_to(static_cast<unsigned>(heavy))) previous_ = current;
}

HeavyWorkArena::~HeavyWorkArena() {
    if (previous_ < 0) return;
    move_thread_to(static_cast<unsigned>(previous_));
    // The blocks the call freed wait in the thread's cache, which its next calls would
    // allocate from: ordinary records, some kept for long, would then live on the heavy-work
    // arena's slabs, keep them in use, and keep the blocks passing between the two arenas.
    // They go back to their own arena now instead.
    mallctl("thread.tcache.flush", nullptr, nullptr, nullptr, 0);
}

}  // namespace vesk_core::helpers
