#include "vesk_core/threading/call_budget.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "vesk_core/exception.hpp"
#include "vesk_core/log/log.hpp"

namespace vesk_core::threading {
namespace {

// The scope's own share: a task queued under it takes a copy, so the budget outlives the call.
thread_local const std::shared_ptr<CallBudget>* current_share = nullptr;

CallBudget* budget_of_this_thread() noexcept { return current_share == nullptr ? nullptr : current_share->get(); }

std::string service_or_outside(std::string_view service) {
    return service.empty() ? std::string("An outside service") : std::string(service);
}

}  // namespace

CallBudget::CallBudget(CallLimits limits, std::string id, std::shared_ptr<SharedBudgetCounts> counts)
    : limits_(limits), shared_id_(std::move(id)), shared_owner_(std::move(counts)), shared_(shared_owner_.get()) {}

CallBudget::~CallBudget() {
    // What was spent here while the counts could not be reached goes to them once more, so
    // the processes still spending the call's budget see it.
    if (!shared_owner_) return;
    const std::lock_guard lock(unshared_mutex_);
    if (shared_requests_.unsent != 0 || shared_kept_.unsent != 0) send_unsent(*shared_owner_);
}

std::string CallBudget::share(const SharedBudgetOpener& open) {
    std::lock_guard lock(share_mutex_);
    if (!shared_owner_) {
        const std::size_t requests_spent = requests();
        const std::size_t kept_spent = kept_bytes();
        auto [id, counts] = open(requests_spent, kept_spent);
        shared_id_ = std::move(id);
        shared_owner_ = std::move(counts);
        // The call spent alone until now, so the opened totals are what it spent.
        note_shared_total(shared_requests_, requests_spent);
        note_shared_total(shared_kept_, kept_spent);
        shared_.store(shared_owner_.get(), std::memory_order_release);
    }
    return shared_id_;
}

std::size_t CallBudget::shared_total(std::size_t local, std::size_t amount, bool requests) {
    SharedBudgetCounts* counts = shared_.load(std::memory_order_acquire);
    if (counts == nullptr) return local;
    if (shared_failed_.load(std::memory_order_acquire)) return count_unshared(requests, amount, nullptr);
    try {
        const std::size_t total = requests ? counts->add_requests(amount) : counts->add_kept(amount);
        note_shared_total(requests ? shared_requests_ : shared_kept_, total);
        return total;
    } catch (const std::exception& error) {
        return count_unshared(requests, amount, error.what());
    }
}

void CallBudget::note_shared_total(SharedSpending& spending, std::size_t total) noexcept {
    std::size_t held = spending.seen.load(std::memory_order_relaxed);
    while (held < total && !spending.seen.compare_exchange_weak(held, total, std::memory_order_relaxed)) {
    }
    spending.known.store(true, std::memory_order_release);
}

std::size_t CallBudget::count_unshared(bool requests, std::size_t amount, const char* error) {
    SharedSpending& spending = requests ? shared_requests_ : shared_kept_;
    const std::lock_guard lock(unshared_mutex_);
    // An amount whose count failed may have reached the counts all the same (a reply lost
    // to a time-out): counted again later, the call ends early rather than late.
    spending.unsent += amount;
    const auto now = std::chrono::steady_clock::now();
    if (error != nullptr) {
        if (!shared_failed_.exchange(true, std::memory_order_acq_rel)) retry_at_ = now + shared_owner_->retry_after();
        if (!std::exchange(warned_unshared_, true)) {
            log::get("vesk_core.threading")
                ->warn("The shared budget {} could not be counted ({}); this process goes on with at most what "
                       "remained of it when last counted, and adds what it spends once the counts answer",
                       shared_id_, error);
        }
    } else if (now >= retry_at_ || !shared_failed_.load(std::memory_order_acquire)) {
        // Asked again at most once per retry_after(), so a store that hangs holds up one
        // charge then, not every charge (or at once, when another charge found it again
        // since this one began).
        retry_at_ = now + shared_owner_->retry_after();
        shared_failed_.store(!send_unsent(*shared_owner_), std::memory_order_release);
    }
    return reckoned_total(spending, requests ? limits_.max_requests : limits_.max_kept_bytes);
}

std::size_t CallBudget::reckoned_total(const SharedSpending& spending, std::size_t limit) const noexcept {
    if (spending.known.load(std::memory_order_acquire)) return spending.seen.load(std::memory_order_relaxed) + spending.unsent;
    // Never counted: what the others spent is unknown, so only a small share is left.
    const std::size_t share = std::min(limit, std::max<std::size_t>(limit / kUnseenSharedBudgetDivisor, 1));
    return limit - share + spending.unsent;
}

bool CallBudget::send_unsent(SharedBudgetCounts& counts) {
    for (const bool requests : {true, false}) {
        SharedSpending& spending = requests ? shared_requests_ : shared_kept_;
        try {
            const std::size_t total = requests ? counts.add_requests(spending.unsent) : counts.add_kept(spending.unsent);
            spending.unsent = 0;
            note_shared_total(spending, total);
        } catch (const std::exception&) {
            return false;
        }
    }
    return true;
}

void CallBudget::stop(std::string reason) {
    {
        std::lock_guard lock(stop_mutex_);
        if (stop_reason_.empty()) stop_reason_ = std::move(reason);
        stopped_.store(true, std::memory_order_release);
    }
    throw_stopped();
}

void CallBudget::throw_stopped() const {
    std::lock_guard lock(stop_mutex_);
    throw OutsideAnswerError(stop_reason_);
}

void CallBudget::charge_request(std::string_view service) {
    // A stopped call asks nothing more of anyone: the road that goes on past one item's
    // failure meets the same refusal at once, without a request.
    if (stopped()) throw_stopped();
    const std::size_t made = shared_total(requests_.fetch_add(1, std::memory_order_relaxed) + 1, 1, true);
    if (made > limits_.max_requests) {
        stop(service_or_outside(service) + " was asked more than " + std::to_string(limits_.max_requests) +
             " times for one call, the limit set by VESK_MAX_CALL_REQUESTS; the call was stopped.");
    }
}

void CallBudget::keep(std::size_t bytes, std::string_view service) {
    if (stopped()) throw_stopped();
    const std::size_t kept = shared_total(kept_.fetch_add(bytes, std::memory_order_relaxed) + bytes, bytes, false);
    if (kept > limits_.max_kept_bytes) {
        stop(service_or_outside(service) + " answered more than " + std::to_string(limits_.max_kept_bytes) +
             " bytes for one call to hold, the limit set by VESK_MAX_WALK_BYTES; the call was stopped.");
    }
}

void CallBudget::keep_answer(std::size_t bytes) {
    if (!stopped()) keep(bytes, "");
}

CallBudgetScope::CallBudgetScope(std::shared_ptr<CallBudget> budget) noexcept
    : budget_(std::move(budget)), previous_(std::exchange(current_share, &budget_)) {}

CallBudgetScope::~CallBudgetScope() { current_share = previous_; }

CallBudget* current_call_budget() noexcept { return budget_of_this_thread(); }

std::shared_ptr<CallBudget> shared_call_budget() {
    return current_share == nullptr ? nullptr : *current_share;
}

void charge_outside_request(std::string_view service) {
    if (CallBudget* budget = budget_of_this_thread()) budget->charge_request(service);
}

void keep_call_bytes(std::size_t bytes, std::string_view service) {
    if (CallBudget* budget = budget_of_this_thread()) budget->keep(bytes, service);
}

void keep_answer_bytes(std::size_t bytes) {
    if (CallBudget* budget = budget_of_this_thread()) budget->keep_answer(bytes);
}

bool call_stopped() noexcept {
    const CallBudget* budget = budget_of_this_thread();
    return budget != nullptr && budget->stopped();
}

void note_heap_growth(std::size_t bytes) noexcept {
    if (CallBudget* budget = budget_of_this_thread()) budget->grew(bytes);
}

}  // namespace vesk_core::threading
