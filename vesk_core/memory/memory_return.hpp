#pragma once
// Gives the heap's free memory back to the system (glibc's malloc_trim, or jemalloc's
// purge of each automatic arena; the heavy-work arena's owner purges that one). The allocator keeps what a thread freed for later use, so after
// one large parse a worker would stay that size for good; a MemoryReturner
// (memory_returner.hpp) calls this once large work has left the heap large, rather than
// after each large request.
#include <cstddef>

namespace vesk_core::memory {

void return_free_memory() noexcept;

// The bytes the heap holds free that a return_free_memory() would give back: glibc's free
// bytes of all arenas (mallinfo2), or jemalloc's dirty and muzzy pages of every arena.
std::size_t heap_free_bytes() noexcept;

// Keeps freed memory for the next requests, and has it go back once unused. Under jemalloc
// (the serving programs link it) this starts jemalloc's background thread, which hands
// pages back after their decay time (10 s) even while the process is still. Under glibc's
// malloc (sanitizer builds, tests) it lets each arena keep up to kKeptHeapBytes of freed
// memory at its top: by default glibc shrinks a thread's heap as soon as 128 KiB lie free
// at its top, so a server whose every request builds and drops a few hundred kB of JSON
// hands the same pages to the system and faults them back in on every call, each shrink a
// madvise that stops the other cores to flush their TLBs. A trim cannot take what a
// thread's arena keeps at its top (only the main arena's), so the arenas are also bounded:
// four for each of `threads_at_once` (the threads that allocate at once), but no more than
// keep kKeptArenaBytes in all after a burst. Rare, large work still gives its memory back
// through the MemoryReturner. Idempotent.
inline constexpr int kKeptHeapBytes = 1 << 20;
inline constexpr std::size_t kKeptArenaBytes = std::size_t{24} << 20;
void keep_freed_memory_for_reuse(std::size_t threads_at_once) noexcept;

}  // namespace vesk_core::memory
