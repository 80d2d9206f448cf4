#include "vesk_core/memory/lasting_memory.hpp"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "vesk_core/memory/heavy_work_arena.hpp"
#include "vesk_core/memory/jemalloc_control.hpp"

namespace vesk_core::memory {

namespace {

// The thread's cache is passed by while it is in the heavy-work arena: it holds that
// arena's blocks, and would hand one out whatever arena the call names.
int lasting_flags() noexcept {
    const int home = heavy_work_home_arena();
    return home < 0 ? 0 : jemalloc_arena_flag(static_cast<unsigned>(home)) | kJemallocNoThreadCache;
}

}  // namespace

void* lasting_allocate(std::size_t size) noexcept {
    if (!jemalloc_runs()) return std::malloc(size);
    return mallocx(size == 0 ? 1 : size, lasting_flags());  // jemalloc asks for a size
}

void* lasting_allocate_zeroed(std::size_t count, std::size_t size) noexcept {
    if (!jemalloc_runs()) return std::calloc(count, size);
    if (size != 0 && count > std::numeric_limits<std::size_t>::max() / size) return nullptr;
    const std::size_t bytes = count * size;
    return mallocx(bytes == 0 ? 1 : bytes, lasting_flags() | kJemallocZeroed);
}

void* lasting_reallocate(void* block, std::size_t size) noexcept {
    if (!jemalloc_runs()) return std::realloc(block, size);
    if (block == nullptr) return lasting_allocate(size);
    if (size == 0) {  // as realloc does
        dallocx(block, 0);
        return nullptr;
    }
    return rallocx(block, size, lasting_flags());
}

void lasting_free(void* block) noexcept {
    if (block == nullptr) return;
    if (!jemalloc_runs()) {
        std::free(block);
        return;
    }
    dallocx(block, 0);
}

char* lasting_copy(const char* text) noexcept {
    const std::size_t bytes = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(lasting_allocate(bytes));
    if (copy != nullptr) std::memcpy(copy, text, bytes);
    return copy;
}

}  // namespace vesk_core::memory
