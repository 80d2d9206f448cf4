#pragma once
// The bytes that all calls and tasks of one process may hold at once (VESK_MAX_SERVER_BYTES).
// Every call's budget (call_budget.hpp) takes what it charges from here as well and gives
// it back when the call ends, so the process's memory is bounded by one figure however
// many calls are in flight, instead of by the number of calls times their own budgets.
//
// Admission: a charge that does not fit waits a bounded time for other calls to give
// bytes back, and is then refused (the call answers 503 and may try again). A charge that
// only other calls' bytes could make room for waits; one no give-back would let in (no
// other call holds anything that matters) is refused at once (never_fits.hpp). The last
// eighth of the budget is a reserve that only a call holding little may draw on, so that
// while hostile calls hold all the rest, ordinary calls (a listing of 30 issues, a
// one-row query) still answer at once: the calls that hold most are the ones that wait.
//
// What the charges count is an estimate, and some memory no charge names (the work
// between reading an answer and writing the next, the allocator's free lists). So once a
// quarter of the budget is charged, a large call is also held to what the process has
// resident beyond what it had at its last idle moment, read at most every few
// milliseconds, as a server's memory tracker is corrected by its resident size. That
// moment is when a large call begins with no other call holding anything: what the idle
// process holds then (what it loaded after the budget was made, the allocator's free
// lists and metadata, the body the call has just been sent) is its own, not the call's,
// so on an idle server a call up to most_one_call_holds() is judged by its charges alone
// and served every time, as the refusal's text promises.
//
// Memory the calls of a storm freed stays resident until the heap hands it back, so after
// a storm that check would refuse the heavy work a fresh server passes. Before refusing a
// call for its resident size (when the process holds more than its charges explain), a
// charge from a worker thread first has the heap hand its free memory back, at most once
// a second, and reads the size again: only what is really in use still refuses it.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

#include "vesk_core/memory/memory.hpp"

namespace vesk_core::threading {

// The bytes the process has resident now.
using ResidentBytes = std::function<std::size_t()>;
// Hands the heap's free memory back to the system (memory::return_free_memory).
using ReturnFreeMemory = std::function<void()>;

class ServerBudget {
public:
    // `limit` bytes in all (the setting takes at least 64 MiB; smaller limits are taken as given);
    // a charge that does not fit waits up to `wait` for bytes to come back. With
    // `resident`, large calls are held to the resident size too (above); with
    // `return_free`, freed memory is handed back before a call is refused for it.
    ServerBudget(std::size_t limit, std::chrono::milliseconds wait, ResidentBytes resident = {},
                 ReturnFreeMemory return_free = {});
    ServerBudget(const ServerBudget&) = delete;
    ServerBudget& operator=(const ServerBudget&) = delete;

    // Takes `bytes` for a call that then holds `call_bytes` in all (these bytes included),
    // waiting up to the wait for room; false when there was none, with nothing taken.
    bool take(std::size_t bytes, std::size_t call_bytes);
    // Without waiting for other calls, but handing freed memory back first where the
    // resident size alone refuses it (a worker thread that holds what others wait for).
    bool take_now(std::size_t bytes, std::size_t call_bytes);
    // For a holder that keeps what others wait for (a database connection mid-result):
    // refused at once while the charges leave no room, as take_now; but where only the
    // resident size refuses it (memory the calls ahead are building, or freed and not yet
    // handed back, which no charge explains), it waits up to the wait for that to fall.
    bool take_unless_full(std::size_t bytes, std::size_t call_bytes);
    // Without waiting at all (for the I/O threads, which may not block).
    bool try_take(std::size_t bytes, std::size_t call_bytes) noexcept;
    void give_back(std::size_t bytes) noexcept;
    // Counts `bytes` that are already in memory and cannot be refused (an answer waiting
    // for its reader), so that new calls wait for them as for any held call.
    void take_regardless(std::size_t bytes) noexcept;

    std::size_t limit() const noexcept { return limit_; }
    std::size_t held() const noexcept { return held_.load(std::memory_order_relaxed); }
    std::chrono::milliseconds wait() const noexcept { return wait_; }
    // The share only a small call may use, and the most such a call may hold.
    std::size_t reserve() const noexcept { return limit_ - open_limit_; }
    std::size_t small_call_bytes() const noexcept { return small_call_bytes_; }
    // The most one large call may hold: all but the reserve, or half the budget where the
    // resident size is read (the ceiling a large call is held to there).
    std::size_t most_one_call_holds() const noexcept;
    // Whether a charge of `bytes` for a call then holding `call_bytes` would fit once every
    // other call gave its bytes back: for a call holding little yet, whenever one call may
    // hold it (alone it is measured afresh); for one holding more, what the process holds
    // beyond all charges stays.
    bool fits_without_others(std::size_t bytes, std::size_t call_bytes) noexcept;
    // Whether other calls hold what a refused charge needs, so that waiting for their bytes
    // could let it in: some hold bytes, and it would fit without them.
    bool others_hold_its_room(std::size_t bytes, std::size_t call_bytes) noexcept;
    // How long a refused caller is told to wait before trying again (Retry-After).
    unsigned retry_after_seconds() const noexcept;
    // Where the process's heavy calls allocate (memory/heavy_work_arena.hpp).
    memory::HeavyWorkArenas& heavy_work_arenas() noexcept { return heavy_work_arenas_; }

private:
    // What the process holds beyond its start as last read (0 without a reader).
    std::size_t resident_growth() noexcept;
    // Reads it now, not at the next read due.
    std::size_t resident_growth_now() noexcept;
    // Whether a charge of `bytes` for a call then holding `call_bytes` makes it large while
    // it held little and no other call holds anything (`held` in all): the process is idle.
    bool begins_alone(std::size_t bytes, std::size_t call_bytes, std::size_t held) const noexcept;
    // Measures the process's growth from its resident size now.
    void measure_from_here() noexcept;
    // What the calls other than the one charging `bytes` (then holding `call_bytes`) hold.
    std::size_t others_hold(std::size_t bytes, std::size_t call_bytes) const noexcept;
    // What the charges may reach with a call holding `call_bytes` (a small call may use the
    // reserve), and what the process's growth may reach with it.
    std::size_t charge_ceiling(std::size_t call_bytes) const noexcept;
    std::size_t resident_ceiling(std::size_t call_bytes) const noexcept;
    // Whether `bytes` more fit in what a call holding `call_bytes` may fill, by the charges.
    bool charges_fit(std::size_t bytes, std::size_t call_bytes) const noexcept;
    // Adds `bytes` to the charges, `held` as last read, unless that passes `ceiling`.
    bool take_counted(std::size_t bytes, std::size_t held, std::size_t ceiling) noexcept;
    // Has the heap hand its free memory back, unless that was done within the last second
    // (while this caller waited for another doing it, that one serves); whether the
    // resident size is worth reading again.
    bool return_free_memory();

    const std::size_t limit_;
    const std::size_t open_limit_;        // what any call may fill the budget up to
    const std::size_t small_call_bytes_;  // a call holding at most this may fill it to limit_
    const std::chrono::milliseconds wait_;
    std::atomic<std::size_t> held_{0};
    std::atomic<std::size_t> waiters_{0};
    const ResidentBytes resident_;
    std::atomic<std::size_t> resident_base_{0};  // the resident size growth is measured from
    std::atomic<std::size_t> resident_growth_{0};
    std::atomic<std::int64_t> resident_read_at_{0};  // steady clock, nanoseconds
    const ReturnFreeMemory return_free_;
    std::mutex return_free_mutex_;
    std::atomic<std::uint64_t> free_memory_returns_{0};
    std::int64_t free_memory_returned_at_ = 0;  // steady clock, nanoseconds; under return_free_mutex_
    std::mutex mutex_;
    std::condition_variable returned_;
    memory::HeavyWorkArenas heavy_work_arenas_;
};

}  // namespace vesk_core::threading
