#pragma once
// A thread keeps the small blocks it frees in a cache of its own (jemalloc's thread cache)
// until it allocates them again, and each keeps the slab it came from in use. After a storm
// the threads that stay (the I/O lanes, the pool's last worker, the task threads, the SQL
// pool's reaper, the outbound closer) allocate little more, so those caches would pin about
// half of what the storm left resident. A thread that has gone quiet, or has just freed what
// it closed, hands its cache back to the arenas instead. Under glibc's malloc (sanitizer
// builds, tests) nothing happens.
#include <chrono>
#include <cstdint>
#include <functional>

namespace vesk_core::memory {

// Hands the calling thread's cache back ("thread.idle": its arena may also purge).
void hand_back_heap_cache() noexcept;

// For a thread that ticks on its own (an I/O lane's sweep): hands its cache back once it
// has allocated nothing for `quiet`, once per quiet stretch, so a busy thread never pays.
class QuietThreadCache {
public:
    using Clock = std::chrono::steady_clock;
    // What a tick reads and what handing back does (tests put their own).
    struct Hooks {
        std::function<std::uint64_t()> allocated;  // empty: the thread's allocated bytes
        std::function<void()> hand_back;           // empty: hand_back_heap_cache()
    };
    explicit QuietThreadCache(Clock::duration quiet, Hooks hooks = {});
    // On the thread whose cache it is.
    void tick(Clock::time_point now) noexcept;

private:
    Clock::duration quiet_;
    Hooks hooks_;
    std::uint64_t allocated_ = 0;  // the thread's allocated bytes at the last tick
    Clock::time_point since_{};    // when they last moved
    bool handed_back_ = true;      // nothing to hand back until the thread allocates
};

}  // namespace vesk_core::memory
