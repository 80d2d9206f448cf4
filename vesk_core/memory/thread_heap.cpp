#include "vesk_core/memory/thread_heap.hpp"

#include <cstddef>
#include <mutex>

#include "vesk_core/memory/jemalloc_control.hpp"

#if defined(__SANITIZE_ADDRESS__)
// The runtime's own interface; GCC installs no header declaring it.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                                        void (*free_hook)(const volatile void*));
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void* block);
#endif

namespace vesk_core::memory {
namespace {

// Where the thread's two counts are kept, or nulls.
struct Counts {
    const std::uint64_t* allocated = nullptr;
    const std::uint64_t* freed = nullptr;
};

// jemalloc's counters of the thread, read through the pointers it hands out once per thread
// (valid for the thread's life), so a reading costs two loads rather than two mallctl calls.
Counts jemalloc_counts() noexcept {
    thread_local const Counts counts{jemalloc_read<std::uint64_t*>("thread.allocatedp").value_or(nullptr),
                                     jemalloc_read<std::uint64_t*>("thread.deallocatedp").value_or(nullptr)};
    if (counts.allocated == nullptr || counts.freed == nullptr) return {};
    return counts;
}

#if defined(__SANITIZE_ADDRESS__)
// Initial-exec, so that reaching them from inside malloc never allocates.
__attribute__((tls_model("initial-exec"))) thread_local std::uint64_t sanitizer_allocated = 0;
__attribute__((tls_model("initial-exec"))) thread_local std::uint64_t sanitizer_freed = 0;

void count_allocation(const volatile void*, std::size_t size) { sanitizer_allocated += size; }

void count_release(const volatile void* block) { sanitizer_freed += __sanitizer_get_allocated_size(block); }

// The hooks count from their first reading on: only differences are read.
Counts sanitizer_counts() noexcept {
    static std::once_flag installed;
    static bool counting = false;
    std::call_once(installed, [] { counting = __sanitizer_install_malloc_and_free_hooks(count_allocation, count_release) != 0; });
    if (!counting) return {};
    return {&sanitizer_allocated, &sanitizer_freed};
}
#endif

Counts thread_counts() noexcept {
    if (jemalloc_runs()) return jemalloc_counts();
#if defined(__SANITIZE_ADDRESS__)
    return sanitizer_counts();
#else
    return {};
#endif
}

}  // namespace

std::optional<std::int64_t> thread_heap_bytes() noexcept {
    const ThreadHeapCounter counter;
    if (!counter.counts()) return std::nullopt;
    return counter.read();
}

ThreadHeapCounter::ThreadHeapCounter() noexcept {
    const Counts counts = thread_counts();
    allocated_ = counts.allocated;
    freed_ = counts.freed;
}

}  // namespace vesk_core::memory
