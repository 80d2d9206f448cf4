#include "vesk_core/memory/memory_return.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "vesk_core/memory/jemalloc_control.hpp"

// jemalloc's options, read when it starts (ignored under glibc's malloc). A storm of large
// calls leaves jemalloc's metadata behind, about one descriptor per slab it held at once,
// which it never hands back: slabs of at least two pages for the small size classes halve
// it, and heavy calls allocate in one arena of their own (heavy_work_arena.hpp), while
// ordinary calls keep jemalloc's four arenas per core, so that 64 calls in flight seldom
// wait on one another's arena locks.
extern "C" const char* const malloc_conf = "slab_sizes:1-4096:2";

namespace vesk_core::memory {

namespace {

std::size_t jemalloc_figure(const char* name) noexcept { return jemalloc_read<std::size_t>(name).value_or(0); }

}  // namespace

std::size_t heap_free_bytes() noexcept {
    if (jemalloc_runs()) {
        jemalloc_refresh_figures();
        const std::size_t pages = jemalloc_figure("stats.arenas.4096.pdirty") + jemalloc_figure("stats.arenas.4096.pmuzzy");
        return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    }
#if defined(__GLIBC__)
    return mallinfo2().fordblks;
#else
    return 0;
#endif
}

void return_free_memory() noexcept {
    if (jemalloc_runs()) {
        // The unused dirty pages of each automatic arena, the one for huge blocks among
        // them (the index after the rest). Not of all at once: that would purge the
        // heavy-work arena too, which may be destroyed while it runs (heavy_work_arena.hpp).
        const unsigned automatic = jemalloc_read<unsigned>("opt.narenas").value_or(0) + 1;
        const unsigned made = jemalloc_read<unsigned>("arenas.narenas").value_or(0);
        for (unsigned index = 0; index < std::min(automatic, made); ++index) jemalloc_arena_action(index, "purge");
        return;
    }
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

void keep_freed_memory_for_reuse(std::size_t threads_at_once) noexcept {
    if (jemalloc_runs()) {
        // Pages freed stay for reuse and go back after jemalloc's decay time (10 s), also
        // while the process is still: the background thread purges them.
        bool on = true;
        mallctl("background_thread", nullptr, nullptr, &on, sizeof(on));
        return;
    }
#if defined(__GLIBC__)
    ::mallopt(M_TRIM_THRESHOLD, kKeptHeapBytes);
    const std::size_t arenas = std::clamp<std::size_t>(4 * threads_at_once, 1, kKeptArenaBytes / kKeptHeapBytes);
    ::mallopt(M_ARENA_MAX, static_cast<int>(arenas));
#endif
}

}  // namespace vesk_core::memory
