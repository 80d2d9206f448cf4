#pragma once
// The secrets of a call, kept in the slot its budget carries (threading/call_secrets_slot.hpp):
// made at the first credential noted, shared by the call's counted parts and tasks.
#include "vesk_core/redaction/call_secrets.hpp"
#include "vesk_core/threading/call_budget.hpp"

namespace vesk_core::redaction {

// The call's secrets, made empty when it has noted none yet.
CallSecrets& secrets_of(const threading::CallBudget& call);

// The secrets of the calling thread's call, for noting; null outside any call.
CallSecrets* secrets_of_current_call();

// What the calling thread's call has noted, for searching; null outside any call and while
// it has noted nothing.
const CallSecrets* noted_secrets_of_current_call() noexcept;

}  // namespace vesk_core::redaction
