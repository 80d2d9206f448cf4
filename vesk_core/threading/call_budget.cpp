#include "vesk_core/threading/call_budget.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "vesk_core/exception.hpp"
#include "vesk_core/threading/never_fits.hpp"

namespace vesk_core::threading {
namespace {

// The thread's scope: a task queued under it takes a copy of its budget, so the budget
// outlives the call.
thread_local CallBudgetScope* current_scope = nullptr;

CallBudget* budget_of_this_thread() noexcept;

std::string service_or_outside(std::string_view service) {
    return service.empty() ? std::string("An outside service") : std::string(service);
}

std::string kept_bytes_refusal(std::string_view service, std::size_t limit) {
    return service_or_outside(service) + " answered more than " + std::to_string(limit) +
           " bytes for one call to hold, the limit set by VESK_MAX_WALK_BYTES; the call was stopped. Raise "
           "VESK_MAX_WALK_BYTES to serve it.";
}

// A stopped call's error answer, which must always go out.
constexpr std::size_t kStoppedAnswerFreeBytes = 64 * 1024;

}  // namespace

CallBudget::CallBudget(CallLimits limits)
    : limits_(std::move(limits)), secrets_(std::make_shared<CallSecretsSlot>()) {}

CallBudget::CallBudget(CallLimits limits, std::shared_ptr<CallSecretsSlot> secrets)
    : limits_(std::move(limits)), secrets_(std::move(secrets)) {
    if (!secrets_) secrets_ = std::make_shared<CallSecretsSlot>();
}

CallBudget::CallBudget(CallLimits limits, std::string id, std::shared_ptr<SharedBudgetCounts> counts)
    : CallBudget(std::move(limits), std::make_shared<SharedBudget>(std::move(id), std::move(counts))) {}

CallBudget::CallBudget(CallLimits limits, std::shared_ptr<SharedBudget> shared)
    : limits_(std::move(limits)),
      secrets_(std::make_shared<CallSecretsSlot>()),
      shared_owner_(std::move(shared)),
      shared_(shared_owner_.get()) {}

CallBudget::~CallBudget() {
    if (limits_.server) limits_.server->give_back(server_held_.load(std::memory_order_relaxed));
}

std::string CallBudget::share(const SharedBudgetOpener& open) {
    std::lock_guard lock(share_mutex_);
    if (!shared_owner_) {
        const std::size_t requests_spent = requests();
        const std::size_t kept_spent = kept_bytes();
        auto [id, counts] = open(requests_spent, kept_spent);
        shared_owner_ = std::make_shared<SharedBudget>(std::move(id), std::move(counts));
        shared_owner_->opened_with(requests_spent, kept_spent);
        shared_.store(shared_owner_.get(), std::memory_order_release);
    }
    return shared_owner_->id();
}

std::size_t CallBudget::shared_total(std::size_t local, std::size_t amount, bool requests) {
    SharedBudget* shared = shared_.load(std::memory_order_acquire);
    if (shared == nullptr) return local;
    return shared->add(requests, amount, requests ? limits_.max_requests : limits_.max_kept_bytes);
}

void CallBudget::stop(std::string reason, int status) {
    {
        std::lock_guard lock(stop_mutex_);
        if (stop_reason_.empty()) {
            stop_reason_ = std::move(reason);
            stop_status_.store(status, std::memory_order_release);
            if (limits_.server) retry_after_seconds_ = limits_.server->retry_after_seconds();
        }
        stopped_.store(true, std::memory_order_release);
    }
    throw_stopped();
}

void CallBudget::throw_stopped() const {
    std::lock_guard lock(stop_mutex_);
    if (stop_status_.load(std::memory_order_relaxed) == 503) throw ServerBusy(stop_reason_, retry_after_seconds_);
    throw OutsideAnswerError(stop_reason_);
}

void CallBudget::take_from_server(std::size_t bytes, bool wait) {
    ServerBudget* server = limits_.server.get();
    if (server == nullptr || bytes == 0) return;
    const std::size_t after = server_held_.load(std::memory_order_relaxed) + bytes;
    // A hold that may not wait (it keeps a connection from others meanwhile) still waits
    // while the call stays small: such a call keeps it briefly, and an ordinary query
    // should not be refused at the first moment the reserve is drawn on.
    wait = wait || after <= server->small_call_bytes();
    // No wait would help: refused at once, and with no Retry-After (0).
    if (!could_ever_hold(*server, after)) stop_for_room(never_fits_refusal(*server, after, "the call was stopped"), 0);
    if (!(wait ? server->take(bytes, after) : server->take_unless_full(bytes, after))) {
        // Told to try again only while other calls hold what this one needs.
        BudgetRefusal refusal = refusal_of(*server, bytes, after, "the call was stopped");
        stop_for_room(std::move(refusal.text), refusal.retry_after_seconds);
    }
    server_held_.fetch_add(bytes, std::memory_order_relaxed);
}

void CallBudget::refuse_unless_it_could_hold(std::size_t more) {
    ServerBudget* server = limits_.server.get();
    if (server == nullptr || more == 0) return;
    if (stopped()) throw_stopped();
    const std::size_t after = server_held_.load(std::memory_order_relaxed) + more;
    if (!could_ever_hold(*server, after)) stop_for_room(never_fits_refusal(*server, after, "the call was stopped"), 0);
}

void CallBudget::stop_for_room(std::string reason, unsigned retry_after_seconds) {
    {
        const std::lock_guard lock(stop_mutex_);
        if (stop_reason_.empty()) {
            stop_reason_ = std::move(reason);
            stop_status_.store(503, std::memory_order_release);
            retry_after_seconds_ = retry_after_seconds;
        }
        stopped_.store(true, std::memory_order_release);
    }
    throw_stopped();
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
    if (kept + held_bytes() > limits_.max_kept_bytes) stop(kept_bytes_refusal(service, limits_.max_kept_bytes));
    take_from_server(bytes);
}

void CallBudget::keep_answer(std::size_t bytes) {
    if (!stopped()) {
        keep(bytes, "");
        return;
    }
    // A stopped call's partial answer gets one more allowance of the kept bytes, in the
    // process's budget too; past either it is the stop's refusal after all. The refusal
    // itself is small and passes uncounted.
    if (bytes <= kStoppedAnswerFreeBytes) return;
    // A call the process had no room for gives up its answer at once.
    if (stop_status_.load(std::memory_order_acquire) == 503) throw_stopped();
    const std::size_t answered = answered_after_stop_.load(std::memory_order_relaxed);
    if (bytes > limits_.max_kept_bytes - std::min(answered, limits_.max_kept_bytes)) throw_stopped();
    ServerBudget* server = limits_.server.get();
    if (server != nullptr && bytes > 0) {
        if (!server->take(bytes, server_held_.load(std::memory_order_relaxed) + bytes)) throw_stopped();
        server_held_.fetch_add(bytes, std::memory_order_relaxed);
    }
    answered_after_stop_.fetch_add(bytes, std::memory_order_relaxed);
}

void CallBudget::keep_in_process(std::size_t bytes) {
    if (stopped()) throw_stopped();
    take_from_server(bytes);
}

void CallBudget::hold(std::size_t bytes, std::string_view service, Holding holding, bool wait) {
    if (bytes == 0) return;
    if (stopped()) throw_stopped();
    const bool for_call = holding == Holding::kCall;
    if (for_call) {
        const std::size_t held = held_.fetch_add(bytes, std::memory_order_relaxed) + bytes;
        if (held + kept_bytes() > limits_.max_kept_bytes) {
            held_.fetch_sub(bytes, std::memory_order_relaxed);
            stop(kept_bytes_refusal(service, limits_.max_kept_bytes));
        }
    }
    try {
        take_from_server(bytes, wait);
    } catch (...) {
        if (for_call) held_.fetch_sub(bytes, std::memory_order_relaxed);
        throw;
    }
    // Charged before it is built: what follows is the heavy call's memory.
    if (for_call && limits_.server && held_.load(std::memory_order_relaxed) > memory::kHeavyCallBytes &&
        current_scope != nullptr && current_scope->budget_of_scope() == this) {
        current_scope->move_to_heavy_work_arena(limits_.server->heavy_work_arenas());
    }
}

void CallBudget::release(std::size_t bytes, Holding holding) noexcept {
    if (bytes == 0) return;
    if (holding == Holding::kCall) held_.fetch_sub(bytes, std::memory_order_relaxed);
    if (limits_.server) {
        server_held_.fetch_sub(bytes, std::memory_order_relaxed);
        limits_.server->give_back(bytes);
    }
}

void HeldBytes::add(std::size_t bytes, std::string_view service) {
    if (bytes == 0) return;
    if (!budget_) {
        budget_ = shared_call_budget();
        if (!budget_) return;
    }
    budget_->hold(bytes, service, holding_, wait_);
    bytes_ += bytes;
}

void HeldBytes::reset() noexcept {
    if (budget_) budget_->release(std::exchange(bytes_, 0), holding_);
    budget_.reset();
}

CallBudgetScope::CallBudgetScope(std::shared_ptr<CallBudget> budget) noexcept
    : budget_(std::move(budget)), previous_(std::exchange(current_scope, this)) {}

CallBudgetScope::~CallBudgetScope() {
    put_down();
    current_scope = previous_;
}

void CallBudgetScope::hold_in_hand(std::size_t bytes, std::string_view service, CallBudget::Holding holding) {
    if (!budget_ || bytes == 0) return;
    budget_->hold(bytes, service, holding);
    (holding == CallBudget::Holding::kCall ? in_hand_for_call_ : in_hand_for_process_) += bytes;
}

void CallBudgetScope::put_down() noexcept {
    if (!budget_) return;
    budget_->release(std::exchange(in_hand_for_call_, 0), CallBudget::Holding::kCall);
    budget_->release(std::exchange(in_hand_for_process_, 0), CallBudget::Holding::kProcess);
}

namespace {

CallBudget* budget_of_this_thread() noexcept {
    return current_scope == nullptr ? nullptr : current_scope->budget_of_scope();
}

}  // namespace

CallBudget* current_call_budget() noexcept { return budget_of_this_thread(); }

std::shared_ptr<CallBudget> shared_call_budget() {
    return current_scope == nullptr ? nullptr : current_scope->shared_budget();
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

void keep_process_bytes(std::size_t bytes) {
    if (CallBudget* budget = budget_of_this_thread()) budget->keep_in_process(bytes);
}

void hold_in_hand(std::size_t bytes, std::string_view service) {
    if (current_scope != nullptr) current_scope->hold_in_hand(bytes, service, CallBudget::Holding::kCall);
}

void refuse_unless_call_could_hold(std::size_t more) {
    if (CallBudget* budget = budget_of_this_thread()) budget->refuse_unless_it_could_hold(more);
}

void put_down_in_hand() noexcept {
    if (current_scope != nullptr) current_scope->put_down();
}

void hold_growing_text_in_hand(std::size_t& held, std::size_t total) {
    constexpr std::size_t kStep = 64 * 1024;
    if (total <= held || current_scope == nullptr) return;
    const std::size_t more = std::max(total - held, kStep);
    current_scope->hold_in_hand(more, {}, CallBudget::Holding::kProcess);
    held += more;
}

std::size_t call_bytes_room() noexcept {
    const CallBudget* budget = budget_of_this_thread();
    if (budget == nullptr) return static_cast<std::size_t>(-1);
    const std::size_t used = budget->kept_bytes() + budget->held_bytes();
    const std::size_t limit = budget->limits().max_kept_bytes;
    return used >= limit ? 0 : limit - used;
}

bool call_stopped() noexcept {
    const CallBudget* budget = budget_of_this_thread();
    return budget != nullptr && budget->stopped();
}

void rethrow_server_stop() {
    const CallBudget* budget = budget_of_this_thread();
    if (budget != nullptr && budget->stopped_by_server()) budget->throw_if_stopped();
}

std::size_t call_requests_room() noexcept {
    const CallBudget* budget = budget_of_this_thread();
    if (budget == nullptr) return static_cast<std::size_t>(-1);
    if (budget->stopped()) return 0;
    const std::size_t made = budget->requests();
    const std::size_t limit = budget->limits().max_requests;
    return made >= limit ? 0 : limit - made;
}

void note_heap_growth(std::size_t bytes) noexcept {
    if (CallBudget* budget = budget_of_this_thread()) budget->grew(bytes);
}

}  // namespace vesk_core::threading
