#pragma once
// An allocator for the libraries whose state outlives the call that makes it: curl's handles,
// connections, download buffers and DNS entries stay in the outbound pool for a minute or
// more after a heavy call made them. Made in the heavy-work arena (heavy_work_arena.hpp),
// they would keep that arena, and the metadata of the storm it served, from being destroyed
// until they close. These calls allocate from the calling thread's own arena instead, while
// it is in the heavy-work one, and from it as usual anywhere else.
//
// Under jemalloc every block comes from jemalloc's own calls, wherever the thread is, so a
// library handed these must use them for all its memory. Without jemalloc (sanitizer builds)
// they are malloc's.
#include <cstddef>

namespace vesk_core::memory {

void* lasting_allocate(std::size_t size) noexcept;
void* lasting_allocate_zeroed(std::size_t count, std::size_t size) noexcept;
void* lasting_reallocate(void* block, std::size_t size) noexcept;
void lasting_free(void* block) noexcept;
char* lasting_copy(const char* text) noexcept;

}  // namespace vesk_core::memory
