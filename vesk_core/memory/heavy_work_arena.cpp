#include "vesk_core/memory/heavy_work_arena.hpp"

#include <cstdio>
#include <optional>
#include <utility>

#include "vesk_core/memory/jemalloc_control.hpp"

namespace vesk_core::memory {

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

void flush_thread_cache() noexcept { mallctl("thread.tcache.flush", nullptr, nullptr, nullptr, 0); }

// While the thread is in the heavy-work arena: the arena it came from.
thread_local int home_arena = -1;

bool arena_action(int index, const char* action) noexcept {
    return jemalloc_arena_action(static_cast<unsigned>(index), action);
}

}  // namespace

int heavy_work_home_arena() noexcept { return home_arena; }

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
    if (retired_ >= 0) arena_action(retired_, "purge");
}

HeavyArenaLook HeavyWorkArenas::look_at(int index) noexcept {
    HeavyArenaLook look;
    look.allocated =
        arena_figure<std::size_t>(index, "small.allocated") + arena_figure<std::size_t>(index, "large.allocated");
    look.moves = arena_figure<std::uint64_t>(index, "small.nmalloc") +
                 arena_figure<std::uint64_t>(index, "small.ndalloc") +
                 arena_figure<std::uint64_t>(index, "large.nmalloc") +
                 arena_figure<std::uint64_t>(index, "large.ndalloc");
    look.metadata = arena_figure<std::size_t>(index, "base");
    look.free_pages = arena_figure<std::size_t>(index, "pdirty") + arena_figure<std::size_t>(index, "pmuzzy");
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
    if (index_ < 0 && retired_ < 0) return false;
    jemalloc_refresh_figures();
    // Under the lock no thread goes in, and nothing purges them; jemalloc refuses as well
    // while a thread is there. What is left of an arena destroyed goes back to the system:
    // its metadata, and the address space it kept.
    bool destroyed = false;
    if (retired_ >= 0) {
        const HeavyArenaLook old = look_at(retired_);  // no thread goes in any more
        if (retired_renewal_.next_step(old) == HeavyArenaRenewal::Step::kRenew) {
            if (arena_action(retired_, "destroy")) {
                retired_ = -1;
                destroyed = true;
            }
            retired_renewal_.renewed();
        } else if (old.free_pages > 0) {
            arena_action(retired_, "purge");
        }
    }
    if (index_ < 0) return destroyed;
    HeavyArenaLook now = look_at(index_);
    now.entries = entries_;
    now.inside = inside_;
    const HeavyArenaRenewal::Step step = renewal_.next_step(now);
    if (step == HeavyArenaRenewal::Step::kRenew) {
        if (arena_action(index_, "destroy")) {
            index_ = -1;
            destroyed = true;
        }
        renewal_.renewed();
    } else if (step == HeavyArenaRenewal::Step::kRetire && retired_ < 0) {
        // At most one waits for its last blocks: an arena whose blocks live for good is
        // kept as it would be without renewal, and the one after it may still be renewed.
        retired_ = index_;
        index_ = -1;
        retired_renewal_.renewed();
        renewal_.renewed();
    } else if (now.inside == 0 && now.free_pages > 0) {
        // Between heavy calls the pages they freed are handed back, as the memory returner
        // does for the other arenas (it leaves these to their owner).
        arena_action(index_, "purge");
    }
    return destroyed;
}

HeavyWorkArena::HeavyWorkArena(HeavyWorkArenas& arenas) noexcept {
    const int heavy = arenas.enter();
    if (heavy < 0) return;
    entered_ = &arenas;
    const int current = thread_arena();
    if (current >= 0 && current != heavy && move_thread_to(static_cast<unsigned>(heavy))) {
        previous_ = current;
        outer_home_ = std::exchange(home_arena, current);
    }
}

HeavyWorkArena::~HeavyWorkArena() {
    if (previous_ >= 0) {
        move_thread_to(static_cast<unsigned>(previous_));
        home_arena = outer_home_;
        // The blocks the call freed wait in the thread's cache, and its next allocations
        // would take them: whatever of those outlived the call would keep the heavy-work
        // arena from being renewed. They go back to their arenas instead.
        flush_thread_cache();
    }
    if (entered_ != nullptr) entered_->leave();
}

OutsideHeavyWork::OutsideHeavyWork() noexcept {
    if (home_arena < 0) return;
    const int heavy = thread_arena();
    if (heavy < 0 || !move_thread_to(static_cast<unsigned>(home_arena))) return;
    heavy_ = heavy;
    home_ = std::exchange(home_arena, -1);
    flush_thread_cache();
}

OutsideHeavyWork::~OutsideHeavyWork() {
    if (heavy_ < 0) return;
    // The thread is still counted in the heavy-work arena, which therefore still stands.
    move_thread_to(static_cast<unsigned>(heavy_));
    home_arena = home_;
}

}  // namespace vesk_core::memory
