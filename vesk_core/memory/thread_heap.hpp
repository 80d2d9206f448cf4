#pragma once
// What the calling thread holds of the heap by the allocator's own count: the bytes it
// allocated less those it freed. A caller reads it before and after a library's call to see
// what the library took meanwhile (a client library's read buffer grown for a large message)
// without hooks in the library. jemalloc keeps the two counts per thread; under
// AddressSanitizer (the test builds) its allocation hooks keep them; glibc's malloc keeps
// none, and then there is no reading.
#include <cstdint>
#include <optional>

namespace vesk_core::memory {

// The thread's allocated less freed bytes, wrapping: only the difference of two readings on
// one thread means anything (blocks freed here that another thread allocated count
// against it). None where the allocator counts nothing per thread.
std::optional<std::int64_t> thread_heap_bytes() noexcept;

}  // namespace vesk_core::memory
