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

}  // namespace vesk_core::helpers
