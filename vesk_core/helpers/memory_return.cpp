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

void keep_freed_memory_for_reuse(std::size_t arenas) noexcept {
#if defined(__GLIBC__)
    ::mallopt(M_TRIM_THRESHOLD, kKeptHeapBytes);
    if (arenas > 0) ::mallopt(M_ARENA_MAX, static_cast<int>(std::min<std::size_t>(arenas, 1024)));
#endif
}

}  // namespace vesk_core::helpers
