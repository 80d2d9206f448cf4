#include "vesk_core/helpers/memory_return.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>

namespace vesk_core::helpers {

void return_free_memory() noexcept {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

void keep_freed_memory_for_reuse(std::size_t threads_at_once) noexcept {
#if defined(__GLIBC__)
    ::mallopt(M_TRIM_THRESHOLD, kKeptHeapBytes);
    const std::size_t arenas = std::clamp<std::size_t>(4 * threads_at_once, 1, kKeptArenaBytes / kKeptHeapBytes);
    ::mallopt(M_ARENA_MAX, static_cast<int>(arenas));
#endif
}

}  // namespace vesk_core::helpers
