#include "vesk_core/threading/server_budget.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "vesk_core/retry_advice.hpp"
#include "vesk_core/threading/blocking_region.hpp"
#include "vesk_core/threading/never_fits.hpp"

namespace vesk_core::threading {
namespace {

constexpr std::size_t kReserveShare = 8;       // the reserve: an eighth of the budget
constexpr std::size_t kSmallCallsInReserve = 16;  // a small call holds at most a sixteenth of it
// The resident size is read once a quarter of the budget is charged, at most this often.
constexpr std::size_t kResidentCheckedFromShare = 4;
constexpr std::int64_t kResidentReadEveryNs = 2'000'000;
// A hand-back of free memory walks every arena: at most once a second, however many
// calls are refused meanwhile.
constexpr std::int64_t kFreeMemoryReturnedEveryNs = 1'000'000'000;
// How often a charge refused on resident size alone looks again without a give-back.
constexpr std::chrono::milliseconds kResidentPollEvery{20};

std::int64_t steady_ns() noexcept {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

ServerBudget::ServerBudget(std::size_t limit, std::chrono::milliseconds wait, ResidentBytes resident,
                           ReturnFreeMemory return_free)
    : limit_(limit),
      open_limit_(limit - limit / kReserveShare),
      small_call_bytes_(limit / kReserveShare / kSmallCallsInReserve),
      wait_(wait),
      resident_(std::move(resident)),
      return_free_(std::move(return_free)) {
    if (resident_) resident_base_ = resident_();
}

std::size_t ServerBudget::resident_growth() noexcept {
    if (!resident_) return 0;
    const std::int64_t now = steady_ns();
    std::int64_t read_at = resident_read_at_.load(std::memory_order_relaxed);
    // One thread reads while the others take the last figure.
    if (now - read_at >= kResidentReadEveryNs &&
        resident_read_at_.compare_exchange_strong(read_at, now, std::memory_order_relaxed)) {
        return resident_growth_now();
    }
    return resident_growth_.load(std::memory_order_relaxed);
}

std::size_t ServerBudget::resident_growth_now() noexcept {
    resident_read_at_.store(steady_ns(), std::memory_order_relaxed);
    try {
        const std::size_t resident = resident_();
        const std::size_t base = resident_base_.load(std::memory_order_relaxed);
        resident_growth_.store(resident > base ? resident - base : 0, std::memory_order_relaxed);
    } catch (...) {
    }
    return resident_growth_.load(std::memory_order_relaxed);
}

bool ServerBudget::begins_alone(std::size_t bytes, std::size_t call_bytes, std::size_t held) const noexcept {
    const std::size_t own = call_bytes > bytes ? call_bytes - bytes : 0;
    return call_bytes > small_call_bytes_ && own <= small_call_bytes_ && held <= own;
}

void ServerBudget::measure_from_here() noexcept {
    try {
        resident_base_.store(resident_(), std::memory_order_relaxed);
        resident_growth_.store(0, std::memory_order_relaxed);
        resident_read_at_.store(steady_ns(), std::memory_order_relaxed);
    } catch (...) {
    }
}

bool ServerBudget::return_free_memory() {
    const std::uint64_t returns_seen = free_memory_returns_.load(std::memory_order_acquire);
    const BlockingRegion waiting;  // for another caller's hand-back, or doing one
    const std::lock_guard lock(return_free_mutex_);
    if (free_memory_returns_.load(std::memory_order_relaxed) != returns_seen) return true;
    const std::int64_t now = steady_ns();
    if (free_memory_returned_at_ != 0 && now - free_memory_returned_at_ < kFreeMemoryReturnedEveryNs) return false;
    return_free_();
    heavy_work_arenas_.purge();
    free_memory_returned_at_ = steady_ns();
    free_memory_returns_.fetch_add(1, std::memory_order_release);
    return true;
}

std::size_t ServerBudget::charge_ceiling(std::size_t call_bytes) const noexcept {
    return call_bytes <= small_call_bytes_ ? limit_ : open_limit_;
}

std::size_t ServerBudget::resident_ceiling(std::size_t call_bytes) const noexcept {
    return call_bytes <= small_call_bytes_ ? limit_ : limit_ / 2;
}

bool ServerBudget::try_take(std::size_t bytes, std::size_t call_bytes) noexcept {
    const std::size_t ceiling = charge_ceiling(call_bytes);
    std::size_t held = held_.load(std::memory_order_relaxed);
    if (resident_ && begins_alone(bytes, call_bytes, held)) measure_from_here();
    // A large call is held to what the process really holds too, once that could matter.
    // Its ceiling there is half the budget: the rest is left for what was charged and not
    // yet allocated, which the resident size does not show yet (at three quarters, 200
    // hostile calls at once took the process a third past the budget). A small call is
    // held to it only once the process has grown by the whole budget, so it is not refused
    // for memory no call holds until the process is past its bound all the same.
    if (resident_ && held + bytes > limit_ / kResidentCheckedFromShare) {
        const std::size_t resident_limit = resident_ceiling(call_bytes);
        const std::size_t resident = resident_growth();
        if (bytes > resident_limit || resident > resident_limit - bytes) return false;
    }
    return take_counted(bytes, held, ceiling);
}

bool ServerBudget::take_counted(std::size_t bytes, std::size_t held, std::size_t ceiling) noexcept {
    do {
        if (bytes > ceiling || held > ceiling - bytes) return false;
    } while (!held_.compare_exchange_weak(held, held + bytes, std::memory_order_relaxed));
    return true;
}

bool ServerBudget::take_now(std::size_t bytes, std::size_t call_bytes) {
    if (try_take(bytes, call_bytes)) return true;
    if (!resident_ || !return_free_) return false;
    // Refused: for the resident size, where the charges do not explain it (memory freed and
    // not yet handed back), this caller has it handed back and reads the size again.
    const std::size_t ceiling = charge_ceiling(call_bytes);
    const std::size_t resident_limit = resident_ceiling(call_bytes);
    const std::size_t held = held_.load(std::memory_order_relaxed);
    if (bytes > resident_limit || bytes > ceiling || held > ceiling - bytes) return false;
    if (resident_growth() <= held || !return_free_memory()) return false;
    if (resident_growth_now() > resident_limit - bytes) return false;
    return take_counted(bytes, held, ceiling);
}

bool ServerBudget::charges_fit(std::size_t bytes, std::size_t call_bytes) const noexcept {
    const std::size_t ceiling = charge_ceiling(call_bytes);
    const std::size_t held = held_.load(std::memory_order_relaxed);
    return bytes <= ceiling && held <= ceiling - bytes;
}

bool ServerBudget::take_unless_full(std::size_t bytes, std::size_t call_bytes) {
    if (take_now(bytes, call_bytes)) return true;
    // A charge past the resident ceiling by itself never fits, however far memory falls.
    if (!resident_ || wait_.count() <= 0 || bytes > resident_ceiling(call_bytes)) return false;
    const auto deadline = std::chrono::steady_clock::now() + wait_;
    const BlockingRegion waiting;
    // While other calls hold what would let it in once they end.
    while (charges_fit(bytes, call_bytes) && others_hold_its_room(bytes, call_bytes) &&
           std::chrono::steady_clock::now() < deadline) {
        {
            // Woken by a give-back, or after a while anyway: the resident size also falls
            // as the heap hands freed pages back, which no give-back announces.
            std::unique_lock lock(mutex_);
            waiters_.fetch_add(1, std::memory_order_seq_cst);
            returned_.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() + kResidentPollEvery));
            waiters_.fetch_sub(1, std::memory_order_relaxed);
        }
        if (take_now(bytes, call_bytes)) return true;
    }
    return false;
}

bool ServerBudget::take(std::size_t bytes, std::size_t call_bytes) {
    if (take_now(bytes, call_bytes)) return true;
    if (wait_.count() <= 0 || !others_hold_its_room(bytes, call_bytes)) return false;
    const auto deadline = std::chrono::steady_clock::now() + wait_;
    const BlockingRegion waiting;
    std::unique_lock lock(mutex_);
    // Counted before the next try, so a return between the try and the wait notifies.
    waiters_.fetch_add(1, std::memory_order_seq_cst);
    bool taken = false;
    // Until the others have given back what stood in its way and it still does not fit.
    returned_.wait_until(lock, deadline, [&] {
        return (taken = try_take(bytes, call_bytes)) || !others_hold_its_room(bytes, call_bytes);
    });
    waiters_.fetch_sub(1, std::memory_order_relaxed);
    return taken;
}

std::size_t ServerBudget::most_one_call_holds() const noexcept {
    return resident_ ? std::min(open_limit_, limit_ / 2) : open_limit_;
}

std::size_t ServerBudget::others_hold(std::size_t bytes, std::size_t call_bytes) const noexcept {
    const std::size_t own = call_bytes > bytes ? call_bytes - bytes : 0;  // before this charge
    const std::size_t held = held_.load(std::memory_order_relaxed);
    return held > own ? held - own : 0;
}

bool ServerBudget::fits_without_others(std::size_t bytes, std::size_t call_bytes) noexcept {
    if (!could_ever_hold(*this, call_bytes)) return false;
    // By the charges it fits, as one call may hold it; the resident size holds it only past
    // a quarter of the budget.
    if (!resident_ || call_bytes <= limit_ / kResidentCheckedFromShare) return true;
    // Alone, a call that holds little yet is measured from then on (begins_alone).
    const std::size_t own = call_bytes > bytes ? call_bytes - bytes : 0;
    if (own <= small_call_bytes_) return true;
    // What the process has grown by, less the others' bytes (the memory it holds beyond
    // every charge does not go with them).
    const std::size_t ceiling = resident_ceiling(call_bytes);
    const std::size_t growth = resident_growth();
    const std::size_t others = others_hold(bytes, call_bytes);
    const std::size_t without_others = growth > others ? growth - others : 0;
    return bytes <= ceiling && without_others <= ceiling - bytes;
}

bool ServerBudget::others_hold_its_room(std::size_t bytes, std::size_t call_bytes) noexcept {
    return others_hold(bytes, call_bytes) != 0 && fits_without_others(bytes, call_bytes);
}

void ServerBudget::give_back(std::size_t bytes) noexcept {
    if (bytes == 0) return;
    held_.fetch_sub(bytes, std::memory_order_seq_cst);
    if (waiters_.load(std::memory_order_seq_cst) == 0) return;
    // Under the lock, so a waiter between its try and its wait cannot miss it.
    { const std::lock_guard lock(mutex_); }
    returned_.notify_all();
}

bool could_ever_hold(const ServerBudget& budget, std::size_t call_bytes) noexcept {
    return call_bytes <= budget.small_call_bytes() || call_bytes <= budget.most_one_call_holds();
}

std::string never_fits_refusal(const ServerBudget& budget, std::size_t call_bytes, std::string_view what) {
    return "This call needs more memory than one call may hold of VESK_MAX_SERVER_BYTES (" +
           std::to_string(budget.limit()) + " bytes, of which one call may hold " +
           std::to_string(budget.most_one_call_holds()) + ", and this call would hold at least " +
           std::to_string(call_bytes) + "); " + std::string(what) +
           ". Raise VESK_MAX_SERVER_BYTES to serve it.";
}

namespace {

std::string alone_refusal(const ServerBudget& budget, std::string_view what) {
    return "This call needs more memory than VESK_MAX_SERVER_BYTES (" + std::to_string(budget.limit()) +
           " bytes) leaves it with no other call in flight; " + std::string(what) +
           ". Raise VESK_MAX_SERVER_BYTES to serve it.";
}

}  // namespace

std::optional<std::string> refusal_before(ServerBudget& budget, std::size_t bytes, std::size_t call_bytes,
                                          std::string_view what) {
    if (!could_ever_hold(budget, call_bytes)) return never_fits_refusal(budget, call_bytes, what);
    if (!budget.fits_without_others(bytes, call_bytes)) return alone_refusal(budget, what);
    return std::nullopt;
}

BudgetRefusal refusal_of(ServerBudget& budget, std::size_t bytes, std::size_t call_bytes, std::string_view what) {
    if (!could_ever_hold(budget, call_bytes)) return {never_fits_refusal(budget, call_bytes, what), 0};
    if (!budget.others_hold_its_room(bytes, call_bytes)) return {alone_refusal(budget, what), 0};
    return no_room_now_refusal(budget, what);
}

BudgetRefusal no_room_now_refusal(const ServerBudget& budget, std::string_view what) {
    const unsigned wait = budget.retry_after_seconds();
    return {"The server holds as much memory for the calls in flight as VESK_MAX_SERVER_BYTES allows (" +
                std::to_string(budget.limit()) + " bytes), so " + std::string(what) + "; " + try_again_in(wait) + ".",
            wait};
}

void ServerBudget::take_regardless(std::size_t bytes) noexcept {
    held_.fetch_add(bytes, std::memory_order_relaxed);
}

unsigned ServerBudget::retry_after_seconds() const noexcept {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait_).count();
    return static_cast<unsigned>(std::clamp<long long>(seconds, 1, 60));
}

}  // namespace vesk_core::threading
