#pragma once
// The budget of a background count. A count (a whole Drive's files, a folder tree, a
// mailbox's labels) reads as many pages as its own caps allow, which is more than one call
// may ask: under the budget of the call that started it, the count stopped at the call's
// limit and started again on the next poll, never ending. So a count runs under a budget of
// its own, as large as its caps need at the default call budget and scaled with
// VESK_MAX_CALL_REQUESTS (an operator who halves a call's budget halves a count's), never
// below a call's; its other limits are the call's.
#include <cstddef>
#include <memory>

#include "vesk_core/threading/call_budget.hpp"

namespace vesk_core::threading {

// `call` with its request limit made a count's that needs `requests` requests at the
// default call budget.
CallLimits count_limits(const CallLimits& call, std::size_t requests);

// A fresh budget for a count started by the calling thread's call, with that call's limits
// made a count's; null outside any call, where nothing is counted.
std::shared_ptr<CallBudget> count_budget(std::size_t requests);

}  // namespace vesk_core::threading
