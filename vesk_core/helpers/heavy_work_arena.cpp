#include "vesk_core/helpers/heavy_work_arena.hpp"

#include <cstdio>
#include <optional>

#include "vesk_core/helpers/jemalloc_control.hpp"

namespace vesk_core::helpers {

namespace {

// The calling thread's arena, or -1 when it cannot be read.
int thread_arena() noexcept {
    const std::optional<unsigned> arena = jemalloc_read<unsigned>("thread.arena");
    return arena ? static_cast<int>(*arena) : -1;
}

bool move_thread_to(unsigned arena) noexcept {
    return mallctl("thread.arena", nullptr, nullptr, &arena, sizeof(arena)) == 0;
}

// A figure of arena `index` ("stats.arenas.<index>.<figure>"), named in a buffer of its own:
// the watcher allocates nothing.
template <class T>
T arena_figure(int index, const char* figure) noexcept {
    char name[96];
    std::snprintf(name, sizeof(name), "stats.arenas.%d.%s", index, figure);
    return jemalloc_read<T>(name).value_or(T{});
}

// "arena.<index>.<action>" ("purge", "destroy"); whether jemalloc did it.
bool arena_action(int index, const char* action) noexcept {
    char name[48];
    std::snprintf(name, sizeof(name), "arena.%d.%s", index, action);
    return mallctl(name, nullptr, nullptr, nullptr, 0) == 0;
}

}  // namespace

HeavyWorkArenas::~HeavyWorkArenas() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (watcher_.joinable()) watcher_.join();
}

int HeavyWorkArenas::enter() noexcept {
    if (!jemalloc_runs()) return -1;
    const std::lock_guard lock(mutex_);
    if (index_ < 0) {
        // A manual arena, which jemalloc never gives a thread by itself.
        const std::optional<unsigned> made = jemalloc_read<unsigned>("arenas.create");
        if (!made) return -1;
        index_ = static_cast<int>(*made);
        renewal_.renewed();
    }
    if (!watcher_.joinable()) {
        try {
            watcher_ = std::thread([this] { watch(); });
        } catch (...) {
            // Without a watcher the arena is never renewed nor purged but by its decay.
        }
    }
    ++inside_;
    ++entries_;
    return index_;
}

void HeavyWorkArenas::leave() noexcept {
    const std::lock_guard lock(mutex_);
    --inside_;
}

void HeavyWorkArenas::purge() noexcept {
    const std::lock_guard lock(mutex_);
    if (index_ >= 0) arena_action(index_, "purge");
}

HeavyArenaLook HeavyWorkArenas::look() const noexcept {
    // jemalloc's figures are a snapshot taken when its epoch moves.
    std::uint64_t epoch = 1;
    std::size_t length = sizeof(epoch);
    mallctl("epoch", &epoch, &length, &epoch, length);
    HeavyArenaLook look;
    look.allocated =
        arena_figure<std::size_t>(index_, "small.allocated") + arena_figure<std::size_t>(index_, "large.allocated");
    look.moves = arena_figure<std::uint64_t>(index_, "small.nmalloc") +
                 arena_figure<std::uint64_t>(index_, "small.ndalloc") +
                 arena_figure<std::uint64_t>(index_, "large.nmalloc") +
                 arena_figure<std::uint64_t>(index_, "large.ndalloc");
    look.metadata = arena_figure<std::size_t>(index_, "base");
    look.free_pages = arena_figure<std::size_t>(index_, "pdirty") + arena_figure<std::size_t>(index_, "pmuzzy");
    look.entries = entries_;
    look.inside = inside_;
    return look;
}

void HeavyWorkArenas::watch() {
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, period_, [this] { return stopping_; })) tend_locked();
}

bool HeavyWorkArenas::tend() noexcept {
    const std::lock_guard lock(mutex_);
    return tend_locked();
}

bool HeavyWorkArenas::tend_locked() noexcept {
    if (index_ < 0) return false;
    const HeavyArenaLook now = look();
    if (renewal_.time_to_renew(now)) {
        // Under the lock no thread goes in, and nothing purges it; jemalloc refuses as well
        // while a thread is there. What is left of it goes back to the system: its
        // metadata, and the address space it kept.
        const bool destroyed = arena_action(index_, "destroy");
        if (destroyed) index_ = -1;
        renewal_.renewed();
        return destroyed;
    }
    if (now.inside == 0 && now.free_pages > 0) {
        // Between heavy calls the pages they freed are handed back, as the memory returner
        // does for the other arenas (it leaves this one to its owner).
        arena_action(index_, "purge");
    }
    return false;
}

HeavyWorkArena::HeavyWorkArena(HeavyWorkArenas& arenas) noexcept {
    const int heavy = arenas.enter();
    if (heavy < 0) return;
    entered_ = &arenas;
    const int current = thread_arena();
    if (current >= 0 && current != heavy && move_thread_to(static_cast<unsigned>(heavy))) previous_ = current;
}

HeavyWorkArena::~HeavyWorkArena() {
    if (previous_ >= 0) {
        move_thread_to(static_cast<unsigned>(previous_));
        // The blocks the call freed wait in the thread's cache, and its next allocations
        // would take them: whatever of those outlived the call would keep the heavy-work
        // arena from being renewed. They go back to their arenas instead.
        mallctl("thread.tcache.flush", nullptr, nullptr, nullptr, 0);
    }
    if (entered_ != nullptr) entered_->leave();
}

}  // namespace vesk_core::helpers
