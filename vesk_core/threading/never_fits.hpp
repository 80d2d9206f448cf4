#pragma once
// A charge no wait could let into the process's budget: a call that would hold more than
// all but the reserve (server_budget.hpp), which only small calls may draw on. Such a call
// is refused at once, without Retry-After, and its text names the setting to raise,
// instead of waiting and then being told to try again shortly.
#include <cstddef>
#include <string>
#include <string_view>

#include "vesk_core/threading/server_budget.hpp"

namespace vesk_core::threading {

// Whether a call then holding `call_bytes` could be let in once every other call gave its
// bytes back.
bool could_ever_hold(const ServerBudget& budget, std::size_t call_bytes) noexcept;

// The refusal of such a call, for `what` ("the call was stopped").
std::string never_fits_refusal(const ServerBudget& budget, std::string_view what);

}  // namespace vesk_core::threading
