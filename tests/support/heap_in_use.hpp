#pragma once
// The bytes the heap holds for the process now, for tests that check what a structure
// costs: the sanitizer's count of allocated bytes when AddressSanitizer runs (it replaces
// malloc), else glibc's bytes in use, chunk overhead and mapped chunks included.
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
// The runtime's own interface; GCC installs no header declaring it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace vesk_test {

inline std::size_t heap_in_use() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;  // the arenas' chunks and the mapped ones
#endif
}

}  // namespace vesk_test
