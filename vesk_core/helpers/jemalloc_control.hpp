#pragma once
// jemalloc's control interface, when jemalloc is the process's malloc (the serving
// programs link it: cmake/Dependencies.cmake); weak, so null under glibc's malloc
// (sanitizer builds, tests), where jemalloc_runs() is false and nothing may call it.
#include <cstddef>

extern "C" int mallctl(const char* name, void* old_value, std::size_t* old_length, void* new_value,
                       std::size_t new_length) __attribute__((weak));

namespace vesk_core::helpers {

inline bool jemalloc_runs() noexcept { return &mallctl != nullptr; }

}  // namespace vesk_core::helpers
