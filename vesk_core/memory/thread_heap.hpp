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

// The same count, found once for the thread that makes this, so that each reading is two
// loads: for a caller that reads it around every call of a library, a row at a time.
// Read only on the thread that made it.
class ThreadHeapCounter {
public:
    ThreadHeapCounter() noexcept;
    // Whether the allocator counts anything per thread.
    bool counts() const noexcept { return allocated_ != nullptr; }
    // thread_heap_bytes() of the thread; 0 where nothing is counted.
    std::int64_t read() const noexcept {
        return allocated_ == nullptr ? 0 : static_cast<std::int64_t>(*allocated_ - *freed_);
    }

private:
    const std::uint64_t* allocated_ = nullptr;
    const std::uint64_t* freed_ = nullptr;
};

}  // namespace vesk_core::memory
