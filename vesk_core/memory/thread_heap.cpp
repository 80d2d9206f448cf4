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

// jemalloc's counters of the thread, read through the pointers it hands out once per thread
// (valid for the thread's life), so a reading costs two loads rather than two mallctl calls.
struct JemallocCounters {
    std::uint64_t* allocated = nullptr;
    std::uint64_t* freed = nullptr;
    bool asked = false;
};

std::optional<std::int64_t> jemalloc_thread_heap() noexcept {
    thread_local JemallocCounters counters;
    if (!counters.asked) {
        counters.asked = true;
        counters.allocated = jemalloc_read<std::uint64_t*>("thread.allocatedp").value_or(nullptr);
        counters.freed = jemalloc_read<std::uint64_t*>("thread.deallocatedp").value_or(nullptr);
    }
    if (counters.allocated == nullptr || counters.freed == nullptr) return std::nullopt;
    return static_cast<std::int64_t>(*counters.allocated - *counters.freed);
}

#if defined(__SANITIZE_ADDRESS__)
// Initial-exec, so that reaching it from inside malloc never allocates.
__attribute__((tls_model("initial-exec"))) thread_local std::int64_t sanitizer_thread_heap = 0;

void count_allocation(const volatile void*, std::size_t size) { sanitizer_thread_heap += static_cast<std::int64_t>(size); }

void count_release(const volatile void* block) {
    sanitizer_thread_heap -= static_cast<std::int64_t>(__sanitizer_get_allocated_size(block));
}

// The hooks count from their first reading on: only differences are read.
std::optional<std::int64_t> sanitizer_thread_heap_bytes() noexcept {
    static std::once_flag installed;
    static bool counting = false;
    std::call_once(installed, [] { counting = __sanitizer_install_malloc_and_free_hooks(count_allocation, count_release) != 0; });
    if (!counting) return std::nullopt;
    return sanitizer_thread_heap;
}
#endif

}  // namespace

std::optional<std::int64_t> thread_heap_bytes() noexcept {
    if (jemalloc_runs()) return jemalloc_thread_heap();
#if defined(__SANITIZE_ADDRESS__)
    return sanitizer_thread_heap_bytes();
#else
    return std::nullopt;
#endif
}

}  // namespace vesk_core::memory
