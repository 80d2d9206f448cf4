#pragma once
// A charge no wait could let into the process's budget: a call that would hold more than
// one call may (all but the reserve, server_budget.hpp, which only small calls may draw on;
// half the budget once the resident size is read, as that is where it holds a large call),
// or one refused while no other call holds what it needs, so that none can give it back.
// Such a call is refused at once, without Retry-After, and its text names the setting to
// raise, instead of waiting and then being told to try again shortly (RFC 9110's
// Retry-After is for a condition expected to pass).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "vesk_core/threading/server_budget.hpp"

namespace vesk_core::threading {

// Whether a call then holding `call_bytes` could be let in once every other call gave its
// bytes back.
bool could_ever_hold(const ServerBudget& budget, std::size_t call_bytes) noexcept;

// The refusal of such a call, for `what` ("the call was stopped"). It names what the call
// would hold with the charge refused beside what one call may hold: a body's call holds its
// tree too, so the body alone may be well under the most.
std::string never_fits_refusal(const ServerBudget& budget, std::size_t call_bytes, std::string_view what);

// The refusal a charge of `bytes` for a call then holding `call_bytes` would meet whatever
// other calls give back, judged before it is made (a body from its declared length); none
// when it could fit.
std::optional<std::string> refusal_before(ServerBudget& budget, std::size_t bytes, std::size_t call_bytes,
                                          std::string_view what);

// A refused charge's answer: its text, and the Retry-After to send with it (0: none).
struct BudgetRefusal {
    std::string text;
    unsigned retry_after_seconds = 0;
};

// Why `budget` refused a charge of `bytes` for a call then holding `call_bytes`, for `what`:
// told to try again shortly only while other calls hold what it needs; past what one call
// may hold, or with nothing else in flight to wait for, told at once which setting to raise.
BudgetRefusal refusal_of(ServerBudget& budget, std::size_t bytes, std::size_t call_bytes, std::string_view what);

// The refusal of a charge while other calls hold what it needs, for `what`: its text says
// to try again after the same wait as its Retry-After.
BudgetRefusal no_room_now_refusal(const ServerBudget& budget, std::string_view what);

}  // namespace vesk_core::threading
