/*
 * Raises the current call's request limit to what a count needs and puts it in a new budget, which
 * counts afresh but shares the call's secrets slot.
 */
#include "vesk_core/threading/count_budget.hpp"

#include <algorithm>

namespace vesk_core::threading {

CallLimits count_limits(const CallLimits& call, std::size_t requests) {
    CallLimits out = call;
    // requests x max_requests / default; a product past 64 bits (both near 2^40) stands for no limit.
    std::size_t product = 0;
    const std::size_t scaled = __builtin_mul_overflow(requests, call.max_requests, &product)
                                   ? static_cast<std::size_t>(-1)
                                   : product / kDefaultMaxCallRequests;
    // The division rounds down, so a small count can scale to 0; the call's own limit then stands.
    out.max_requests = std::max(call.max_requests, scaled);
    return out;
}

std::shared_ptr<CallBudget> count_budget(std::size_t requests) {
    const CallBudget* call = current_call_budget();
    if (call == nullptr) return nullptr;
    return std::make_shared<CallBudget>(count_limits(call->limits(), requests), call->shared_secrets());
}

}  // namespace vesk_core::threading
