#pragma once
// One heap arena for the memory of heavy calls, apart from the arenas of ordinary ones.
// Under jemalloc (the serving programs link it) each thread allocates from one of several
// arenas, so the ordinary call's allocations seldom meet another thread's on an arena's
// locks. But an arena keeps a descriptor for every slab it ever held at once, for good: a
// storm of heavy calls spread over every arena would leave all of them that large. A
// thread whose call holds more than kHeavyCallBytes moves to the one heavy-work arena
// until its call's scope ends, so what a storm leaves stays in that one arena. Under
// glibc's malloc (sanitizer builds, tests) nothing moves.
#include <cstddef>

namespace vesk_core::helpers {

// More than an ordinary call builds: a page of 100 issues with their bodies is about 1 MiB.
inline constexpr std::size_t kHeavyCallBytes = std::size_t{2} << 20;

// Moves the calling thread to the heavy-work arena while it lives, and back after; a scope
// opened on a thread that is already there does nothing.
class HeavyWorkArena {
public:
    HeavyWorkArena() noexcept;
    ~HeavyWorkArena();
    HeavyWorkArena(const HeavyWorkArena&) = delete;
    HeavyWorkArena& operator=(const HeavyWorkArena&) = delete;

private:
    int previous_ = -1;  // the arena to go back to, or -1 when the thread did not move
};

}  // namespace vesk_core::helpers
