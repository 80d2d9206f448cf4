#include "vesk_core/helpers/heavy_work_arena.hpp"

// jemalloc's control interface; weak, so null under glibc's malloc (memory_return.cpp).
extern "C" int mallctl(const char* name, void* old_value, std::size_t* old_length, void* new_value,
                       std::size_t new_length) __attribute__((weak));

namespace vesk_core::helpers {

namespace {

// Made once, on first use: a manual arena, which jemalloc never gives a thread by itself.
int heavy_arena() noexcept {
    static const int index = [] {
        if (&mallctl == nullptr) return -1;
        unsigned made = 0;
        std::size_t length = sizeof(made);
        return mallctl("arenas.create", &made, &length, nullptr, 0) == 0 ? static_cast<int>(made) : -1;
    }();
    return index;
}

bool move_thread_to(unsigned arena) noexcept {
    return mallctl("thread.arena", nullptr, nullptr, &arena, sizeof(arena)) == 0;
}

}  // namespace

int HeavyWorkArena::thread_arena() noexcept {
    if (&mallctl == nullptr) return -1;
    unsigned arena = 0;
    std::size_t length = sizeof(arena);
    return mallctl("thread.arena", &arena, &length, nullptr, 0) == 0 ? static_cast<int>(arena) : -1;
}

HeavyWorkArena::HeavyWorkArena() noexcept {
    const int heavy = heavy_arena();
    if (heavy < 0) return;
    const int current = thread_arena();
    if (current < 0 || current == heavy) return;
    if (move_thread_to(static_cast<unsigned>(heavy))) previous_ = current;
}

HeavyWorkArena::~HeavyWorkArena() {
    if (previous_ >= 0) move_thread_to(static_cast<unsigned>(previous_));
}

}  // namespace vesk_core::helpers
