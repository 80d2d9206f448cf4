#pragma once
// Gives the heap's free memory back to the system. glibc keeps what a thread freed in
// that thread's arena for later use, so after one large parse a worker would stay that
// size for good; a MemoryReturner (memory_returner.hpp) calls this once large work has
// left the heap large, rather than after each large request.
#include <cstddef>

namespace vesk_core::helpers {

void return_free_memory() noexcept;

// Lets each arena keep up to kKeptHeapBytes of freed memory at its top before glibc
// gives it back. By default glibc shrinks a thread's heap as soon as 128 KiB lie free at
// its top, so a server whose every request builds and drops a few hundred kB of JSON
// hands the same pages to the system and faults them back in on every call, each
// shrink a madvise that stops the other cores to flush their TLBs. Rare, large work
// still gives its memory back through the MemoryReturner.
// A trim cannot take what a thread's arena keeps at its top (only the main arena's), so
// the arenas are also bounded: four for each of `threads_at_once` (the threads that
// allocate at once), so that they seldom wait for one another's lock, but no more than
// keep kKeptArenaBytes in all after a burst. glibc's default of eight per core left a
// burst of hundreds of threads keeping about 1 MB in each of 120. Idempotent.
inline constexpr int kKeptHeapBytes = 1 << 20;
inline constexpr std::size_t kKeptArenaBytes = std::size_t{24} << 20;
void keep_freed_memory_for_reuse(std::size_t threads_at_once) noexcept;

}  // namespace vesk_core::helpers
