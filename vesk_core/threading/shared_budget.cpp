#include "vesk_core/threading/shared_budget.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include "vesk_core/log/log.hpp"

namespace vesk_core::threading {

SharedBudget::~SharedBudget() {
    const std::lock_guard lock(unsent_mutex_);
    if (requests_.unsent != 0 || kept_.unsent != 0) send_unsent();
}

void SharedBudget::opened_with(std::size_t requests, std::size_t kept) noexcept {
    note_total(requests_, requests);
    note_total(kept_, kept);
}

std::size_t SharedBudget::add(bool requests, std::size_t amount, std::size_t limit) {
    if (failed_.load(std::memory_order_acquire)) return count_unsent(requests, amount, limit, nullptr);
    try {
        return add_to_counts(requests, amount);
    } catch (const std::exception& error) {
        return count_unsent(requests, amount, limit, error.what());
    }
}

std::size_t SharedBudget::add_to_counts(bool requests, std::size_t amount) {
    Spending& spending = spending_of(requests);
    const auto add = [&](std::size_t n) { return requests ? counts_->add_requests(n) : counts_->add_kept(n); };
    // Read before adding: a total the counts give after this can be no lower than it.
    const bool known = spending.known.load(std::memory_order_acquire);
    const std::size_t floor = spending.seen.load(std::memory_order_relaxed) + amount;
    std::size_t total = add(amount);
    if (known && total < floor) {
        // The totals only grow, so the counts lost what was added to them (a store started
        // again without its data, or with an older copy of it): what this process saw goes
        // back in, so that it and the others go on from there, not from the lost count. One
        // thread at a time, each asking first whether another put it back meanwhile.
        const std::lock_guard lock(restore_mutex_);
        total = add(0);
        if (total < floor) total = add(floor - total);
    }
    note_total(spending, total);
    return total;
}

void SharedBudget::note_total(Spending& spending, std::size_t total) noexcept {
    std::size_t held = spending.seen.load(std::memory_order_relaxed);
    while (held < total && !spending.seen.compare_exchange_weak(held, total, std::memory_order_relaxed)) {
    }
    spending.known.store(true, std::memory_order_release);
}

std::size_t SharedBudget::count_unsent(bool requests, std::size_t amount, std::size_t limit, const char* error) {
    Spending& spending = spending_of(requests);
    const std::lock_guard lock(unsent_mutex_);
    // An amount whose count failed may have reached the counts all the same (a reply lost
    // to a time-out): counted again later, the call ends early rather than late.
    spending.unsent += amount;
    const auto now = std::chrono::steady_clock::now();
    if (error != nullptr) {
        if (!failed_.exchange(true, std::memory_order_acq_rel)) retry_at_ = now + counts_->retry_after();
        if (!std::exchange(warned_, true)) {
            log::get("vesk_core.threading")
                ->warn("The shared budget {} could not be counted ({}); this process goes on with at most what "
                       "remained of it when last counted, and adds what it spends once the counts answer",
                       id_, error);
        }
    } else if (now >= retry_at_ || !failed_.load(std::memory_order_acquire)) {
        // Asked again at most once per retry_after(), so a store that hangs holds up one
        // charge then, not every charge (or at once, when another charge found it again
        // since this one began).
        retry_at_ = now + counts_->retry_after();
        failed_.store(!send_unsent(), std::memory_order_release);
    }
    // Found again: the total they gave, this amount in it.
    if (spending.unsent == 0 && !failed_.load(std::memory_order_acquire)) return spending.seen.load(std::memory_order_relaxed);
    return reckoned_total(spending, limit);
}

std::size_t SharedBudget::reckoned_total(const Spending& spending, std::size_t limit) const noexcept {
    std::size_t allowance = 0;
    if (spending.known.load(std::memory_order_acquire)) {
        // Every process that spends the budget may spend as much meanwhile: together they
        // stay within what remained.
        const std::size_t seen = std::min(spending.seen.load(std::memory_order_relaxed), limit);
        allowance = (limit - seen) / std::max<std::size_t>(counts_->sharers(), 1);
    } else {
        // Never counted: what the others spent is unknown, so only a small share is left.
        allowance = std::min(limit, std::max<std::size_t>(limit / kUnseenSharedBudgetDivisor, 1));
    }
    return limit - allowance + spending.unsent;
}

bool SharedBudget::send_unsent() {
    for (const bool requests : {true, false}) {
        Spending& spending = spending_of(requests);
        try {
            add_to_counts(requests, spending.unsent);
            spending.unsent = 0;
        } catch (const std::exception&) {
            return false;
        }
    }
    return true;
}

bool SharedBudget::send_unsent_when_due() {
    const std::lock_guard lock(unsent_mutex_);
    const auto now = std::chrono::steady_clock::now();
    if (!failed_.load(std::memory_order_acquire) || now < retry_at_) return true;
    retry_at_ = now + counts_->retry_after();
    failed_.store(!send_unsent(), std::memory_order_release);
    return !failed_.load(std::memory_order_relaxed);
}

}  // namespace vesk_core::threading
