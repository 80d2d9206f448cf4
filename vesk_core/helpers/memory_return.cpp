#include "vesk_core/helpers/memory_return.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vesk_core::helpers {

void return_free_memory() noexcept {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

void keep_freed_memory_for_reuse() noexcept {
#if defined(__GLIBC__)
    ::mallopt(M_TRIM_THRESHOLD, kKeptHeapBytes);
#endif
}

}  // namespace vesk_core::helpers
