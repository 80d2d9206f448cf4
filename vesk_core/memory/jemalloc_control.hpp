#pragma once
// jemalloc's control interface, when jemalloc is the process's malloc (the serving
// programs link it: cmake/Dependencies.cmake); weak, so null under glibc's malloc
// (sanitizer builds, tests), where jemalloc_runs() is false and nothing may call it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>

extern "C" int mallctl(const char* name, void* old_value, std::size_t* old_length, void* new_value,
                       std::size_t new_length) __attribute__((weak));
// Its allocation calls that name an arena; as weak, for the same reason.
extern "C" void* mallocx(std::size_t size, int flags) __attribute__((weak));
extern "C" void* rallocx(void* block, std::size_t size, int flags) __attribute__((weak));
extern "C" void dallocx(void* block, int flags) __attribute__((weak));

namespace vesk_core::memory {

inline bool jemalloc_runs() noexcept { return &mallctl != nullptr; }

// The flags of those calls, as jemalloc's header spells them (MALLOCX_ARENA, MALLOCX_ZERO,
// MALLOCX_TCACHE_NONE).
inline constexpr int jemalloc_arena_flag(unsigned index) noexcept { return static_cast<int>((index + 1) << 20); }
inline constexpr int kJemallocZeroed = 0x40;
inline constexpr int kJemallocNoThreadCache = 1 << 8;

// The value jemalloc gives for `name` ("thread.arena", "stats.arenas.4096.pdirty"), of its
// type T; none without jemalloc or when it cannot be read.
template <class T>
std::optional<T> jemalloc_read(const char* name) noexcept {
    if (!jemalloc_runs()) return std::nullopt;
    T value{};
    std::size_t length = sizeof(value);
    if (mallctl(name, &value, &length, nullptr, 0) != 0) return std::nullopt;
    return value;
}

// Has jemalloc take a new snapshot of its figures ("stats.*"), which move only with its epoch.
inline void jemalloc_refresh_figures() noexcept {
    if (!jemalloc_runs()) return;
    std::uint64_t epoch = 1;
    std::size_t length = sizeof(epoch);
    mallctl("epoch", &epoch, &length, &epoch, length);
}

// Does "arena.<index>.<action>" ("purge", "destroy"), named in a buffer of its own so that
// it allocates nothing; whether jemalloc did it.
inline bool jemalloc_arena_action(unsigned index, const char* action) noexcept {
    if (!jemalloc_runs()) return false;
    char name[48];
    std::snprintf(name, sizeof(name), "arena.%u.%s", index, action);
    return mallctl(name, nullptr, nullptr, nullptr, 0) == 0;
}

}  // namespace vesk_core::memory
