#include "vesk_core/helpers/heavy_work_arena.hpp"

#include "vesk_core/helpers/jemalloc_control.hpp"

namespace vesk_core::helpers {

namespace {

// Made once, on first use: a manual arena, which jemalloc never gives a thread by itself.
int heavy_arena() noexcept {
    static const int index = [] {
        if (!jemalloc_runs()) return -1;
        unsigned made = 0;
        std::size_t length = sizeof(made);
        return mallctl("arenas.create", &made, &length, nullptr, 0) == 0 ? static_cast<int>(made) : -1;
    }();
    return index;
}

// The calling thread's arena, or -1 when it cannot be read.
int thread_arena() noexcept {
    unsigned arena = 0;
    std::size_t length = sizeof(arena);
    return mallctl("thread.arena", &arena, &length, nullptr, 0) == 0 ? static_cast<int>(arena) : -1;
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
    if (previous_ >= 0) move_thread_to(static_cast<unsigned>(previous_));
}

}  // namespace vesk_core::helpers
