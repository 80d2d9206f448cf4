#include "vesk_core/threading/call_budget.hpp"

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

std::string CallBudget::share(const SharedBudgetOpener& open) {
    std::lock_guard lock(share_mutex_);
    if (!shared_owner_) {
        auto [id, counts] = open(requests(), kept_bytes());
        shared_id_ = std::move(id);
        shared_owner_ = std::move(counts);
        shared_.store(shared_owner_.get(), std::memory_order_release);
    }
    return shared_id_;
}

std::size_t CallBudget::shared_total(std::size_t local, std::size_t amount, bool requests) {
    SharedBudgetCounts* counts = shared_.load(std::memory_order_acquire);
    if (counts == nullptr || shared_failed_.load(std::memory_order_relaxed)) return local;
    try {
        return requests ? counts->add_requests(amount) : counts->add_kept(amount);
    } catch (const std::exception& error) {
        // The queue's store is down: the call goes on, held to what this process counts.
        if (!shared_failed_.exchange(true)) {
            log::get("vesk_core.threading")
                ->warn("The shared budget {} could not be counted ({}); counting in this process only", shared_id_,
                          error.what());
        }
        return local;
    }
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
