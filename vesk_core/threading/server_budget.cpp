#include "vesk_core/threading/server_budget.hpp"

#include <algorithm>

#include "vesk_core/threading/blocking_region.hpp"

namespace vesk_core::threading {
namespace {

constexpr std::size_t kReserveShare = 8;       // the reserve: an eighth of the budget
constexpr std::size_t kSmallCallsInReserve = 16;  // a small call holds at most a sixteenth of it
// The resident size is read once a quarter of the budget is charged, at most this often.
constexpr std::size_t kResidentCheckedFromShare = 4;
constexpr std::int64_t kResidentReadEveryNs = 2'000'000;

std::int64_t steady_ns() noexcept {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

ServerBudget::ServerBudget(std::size_t limit, std::chrono::milliseconds wait, ResidentBytes resident)
    : limit_(limit),
      open_limit_(limit - limit / kReserveShare),
      small_call_bytes_(limit / kReserveShare / kSmallCallsInReserve),
      wait_(wait),
      resident_(std::move(resident)) {
    if (resident_) resident_at_start_ = resident_();
}

std::size_t ServerBudget::resident_growth() noexcept {
    if (!resident_) return 0;
    const std::int64_t now = steady_ns();
    std::int64_t read_at = resident_read_at_.load(std::memory_order_relaxed);
    // One thread reads while the others take the last figure.
    if (now - read_at >= kResidentReadEveryNs &&
        resident_read_at_.compare_exchange_strong(read_at, now, std::memory_order_relaxed)) {
        try {
            const std::size_t resident = resident_();
            resident_growth_.store(resident > resident_at_start_ ? resident - resident_at_start_ : 0,
                                   std::memory_order_relaxed);
        } catch (...) {
        }
    }
    return resident_growth_.load(std::memory_order_relaxed);
}

bool ServerBudget::try_take(std::size_t bytes, std::size_t call_bytes) noexcept {
    const bool small = call_bytes <= small_call_bytes_;
    const std::size_t ceiling = small ? limit_ : open_limit_;
    std::size_t held = held_.load(std::memory_order_relaxed);
    // A large call is held to what the process really holds too, once that could matter.
    // Its ceiling there is half the budget: the rest is left for what was charged and not
    // yet allocated, which the resident size does not show yet (at three quarters, 200
    // hostile calls at once took the process a third past the budget). A small call is
    // held to it only once the process has grown by the whole budget, so it is not refused
    // for memory no call holds until the process is past its bound all the same.
    if (resident_ && held + bytes > limit_ / kResidentCheckedFromShare) {
        const std::size_t resident_ceiling = small ? limit_ : limit_ / 2;
        const std::size_t resident = resident_growth();
        if (bytes > resident_ceiling || resident > resident_ceiling - bytes) return false;
    }
    do {
        if (bytes > ceiling || held > ceiling - bytes) return false;
    } while (!held_.compare_exchange_weak(held, held + bytes, std::memory_order_relaxed));
    return true;
}

bool ServerBudget::take(std::size_t bytes, std::size_t call_bytes) {
    if (try_take(bytes, call_bytes)) return true;
    if (wait_.count() <= 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + wait_;
    const BlockingRegion waiting;
    std::unique_lock lock(mutex_);
    // Counted before the next try, so a return between the try and the wait notifies.
    waiters_.fetch_add(1, std::memory_order_seq_cst);
    const bool taken =
        returned_.wait_until(lock, deadline, [&] { return try_take(bytes, call_bytes); });
    waiters_.fetch_sub(1, std::memory_order_relaxed);
    return taken;
}

void ServerBudget::give_back(std::size_t bytes) noexcept {
    if (bytes == 0) return;
    held_.fetch_sub(bytes, std::memory_order_seq_cst);
    if (waiters_.load(std::memory_order_seq_cst) == 0) return;
    // Under the lock, so a waiter between its try and its wait cannot miss it.
    { const std::lock_guard lock(mutex_); }
    returned_.notify_all();
}

void ServerBudget::take_regardless(std::size_t bytes) noexcept {
    held_.fetch_add(bytes, std::memory_order_relaxed);
}

unsigned ServerBudget::retry_after_seconds() const noexcept {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait_).count();
    return static_cast<unsigned>(std::clamp<long long>(seconds, 1, 60));
}

}  // namespace vesk_core::threading
