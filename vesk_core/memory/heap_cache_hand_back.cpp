#include "vesk_core/memory/heap_cache_hand_back.hpp"

#include <utility>

#include "vesk_core/memory/jemalloc_control.hpp"

namespace vesk_core::memory {

namespace {

// The bytes the calling thread has allocated in its life; 0 without jemalloc.
std::uint64_t thread_allocated() noexcept { return jemalloc_read<std::uint64_t>("thread.allocated").value_or(0); }

}  // namespace

void hand_back_heap_cache() noexcept {
    if (jemalloc_runs()) mallctl("thread.idle", nullptr, nullptr, nullptr, 0);
}

QuietThreadCache::QuietThreadCache(Clock::duration quiet, Hooks hooks) : quiet_(quiet), hooks_(std::move(hooks)) {
    if (!hooks_.allocated) hooks_.allocated = thread_allocated;
    if (!hooks_.hand_back) hooks_.hand_back = hand_back_heap_cache;
}

void QuietThreadCache::tick(Clock::time_point now) noexcept {
    const std::uint64_t allocated = hooks_.allocated();
    if (allocated != allocated_) {
        allocated_ = allocated;
        since_ = now;
        handed_back_ = false;
        return;
    }
    if (handed_back_ || now - since_ < quiet_) return;
    hooks_.hand_back();
    handed_back_ = true;
    allocated_ = hooks_.allocated();  // what the hand-back itself allocated is not work
}

}  // namespace vesk_core::memory
