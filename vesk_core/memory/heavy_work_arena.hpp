#pragma once
// The heap arena for the memory of heavy calls, apart from the arenas of ordinary ones.
// Under jemalloc (the serving programs link it) each thread allocates from one of several
// arenas, so the ordinary call's allocations seldom meet another thread's on an arena's
// locks. But an arena keeps a descriptor for every slab and extent it ever held at once,
// until it is destroyed: a storm of heavy calls spread over every arena would leave all of
// them that large. A thread whose call holds more than kHeavyCallBytes moves to the
// heavy-work arena until its call's scope ends, so what a storm leaves stays in that one
// arena; and once the storm's memory has all been given back, that arena is destroyed and
// the next heavy call makes a new one (heavy_arena_renewal.hpp), which hands the storm's
// metadata back too. Under glibc's malloc (sanitizer builds, tests) nothing moves.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

#include "vesk_core/memory/heavy_arena_renewal.hpp"

namespace vesk_core::memory {

// More than an ordinary call builds: a page of 100 issues with their bodies is about 1 MiB.
inline constexpr std::size_t kHeavyCallBytes = std::size_t{2} << 20;

// The heavy-work arena of one process (its server budget owns it): made on first use, looked
// at every period by a thread of its own, started with the first arena.
class HeavyWorkArenas {
public:
    // Often enough that an arena a storm left still is retired before the next heavy work
    // comes (a few seconds later) and grows it further.
    static constexpr std::chrono::seconds kPeriod{2};
    static constexpr std::size_t kRenewalWorthBytes = std::size_t{1} << 20;
    // What a still arena may keep and still be retired, waiting for those last blocks.
    static constexpr std::size_t kRetiredLeftoverBytes = std::size_t{256} << 10;

    // `renewal_worth_bytes`: the metadata an empty arena must hold to be renewed; `period`:
    // how often the watcher looks (tests that look themselves give a long one).
    explicit HeavyWorkArenas(std::size_t renewal_worth_bytes = kRenewalWorthBytes,
                             std::chrono::milliseconds period = kPeriod) noexcept
        : period_(period), renewal_(renewal_worth_bytes, kRetiredLeftoverBytes) {}
    ~HeavyWorkArenas();
    HeavyWorkArenas(const HeavyWorkArenas&) = delete;
    HeavyWorkArenas& operator=(const HeavyWorkArenas&) = delete;

    // The arena's index, counting the calling thread in until leave(); -1 (and nothing to
    // leave) without jemalloc or when no arena can be made.
    int enter() noexcept;
    void leave() noexcept;
    // Hands the arena's free pages back to the system. Only its owner may: jemalloc's purge
    // of every arena at once lets go of its lock before it purges each one, and would touch
    // an arena destroyed meanwhile (return_free_memory purges the automatic ones alone).
    void purge() noexcept;
    // One look, as the watcher takes every period: destroys the arena when it is time (its
    // next user makes a new one), retires it when only a few blocks keep it, destroys the
    // retired one once those are freed, and hands free pages back while no thread is in
    // them. Whether it destroyed one.
    bool tend() noexcept;

private:
    void watch();
    bool tend_locked() noexcept;
    static HeavyArenaLook look_at(int index) noexcept;  // with the epoch moved; no entries

    const std::chrono::milliseconds period_;
    std::mutex mutex_;
    std::condition_variable wake_;
    int index_ = -1;  // none until a heavy call needs one, and again after a renewal
    int inside_ = 0;
    std::uint64_t entries_ = 0;
    HeavyArenaRenewal renewal_;
    int retired_ = -1;  // an arena no thread goes in any more, destroyed once it is empty
    HeavyArenaRenewal retired_renewal_{0, 0};
    bool stopping_ = false;
    std::thread watcher_;
};

// Moves the calling thread to the heavy-work arena while it lives, and back after; a scope
// opened on a thread that is already there does nothing.
class HeavyWorkArena {
public:
    explicit HeavyWorkArena(HeavyWorkArenas& arenas) noexcept;
    ~HeavyWorkArena();
    HeavyWorkArena(const HeavyWorkArena&) = delete;
    HeavyWorkArena& operator=(const HeavyWorkArena&) = delete;

private:
    HeavyWorkArenas* entered_ = nullptr;  // to leave at the end
    int previous_ = -1;                   // the arena to go back to, or -1 when the thread did not move
    int outer_home_ = -1;                 // what OutsideHeavyWork went back to before this scope
};

// While the calling thread is in the heavy-work arena (and not out of it for an
// OutsideHeavyWork): the arena it came from, where what outlives its call belongs; else -1.
int heavy_work_home_arena() noexcept;

// For what a heavy call's thread builds that outlives the call: a thread it starts (whose
// thread-local storage its starter allocates), an object made once for the thread or the
// process (a logger, a thread's copy of the log format). While this lives the thread
// allocates from its own arena, its cache emptied of the heavy-work arena's blocks first,
// so that none of those keeps the heavy-work arena from being destroyed. Anywhere else it
// does nothing.
class OutsideHeavyWork {
public:
    OutsideHeavyWork() noexcept;
    ~OutsideHeavyWork();
    OutsideHeavyWork(const OutsideHeavyWork&) = delete;
    OutsideHeavyWork& operator=(const OutsideHeavyWork&) = delete;

private:
    int home_ = -1;   // the thread's own arena, while it is out of the heavy-work one
    int heavy_ = -1;  // the arena to go back to
};

// For a value handed over to what outlives the call (a queue, a pool): the value itself, or,
// in a heavy call, its copy made outside the heavy-work arena, as the value's own blocks
// would keep that arena from being renewed until it is dropped.
template <class T>
T outlasting(T value) {
    if (heavy_work_home_arena() < 0) return value;
    const OutsideHeavyWork outside;
    return T(value);
}

}  // namespace vesk_core::memory
