/*
 * Finds the secrets belonging to a call through its budget's slot, with one path that makes the
 * set for noting and one that merely looks for searching.
 */
#include "vesk_core/redaction/secrets_of_call.hpp"

#include <memory>

namespace vesk_core::redaction {
namespace {

struct SlotSecrets final : threading::CallSecretsSlot::Held {
    CallSecrets secrets;
};

std::unique_ptr<threading::CallSecretsSlot::Held> make_slot_secrets() { return std::make_unique<SlotSecrets>(); }

}  // namespace

CallSecrets& secrets_of(const threading::CallBudget& call) {
    // Only this file fills the slot, always with SlotSecrets.
    return static_cast<SlotSecrets&>(call.secrets().held_or_made(&make_slot_secrets)).secrets;
}

CallSecrets* secrets_of_current_call() {
    const threading::CallBudget* call = threading::current_call_budget();
    return call == nullptr ? nullptr : &secrets_of(*call);
}

// Uses held(), not held_or_made(), so that a search on a call without secrets gives null instead
// of filling its slot.
const CallSecrets* noted_secrets_of_current_call() noexcept {
    const threading::CallBudget* call = threading::current_call_budget();
    if (call == nullptr) return nullptr;
    const auto* held = static_cast<const SlotSecrets*>(call->secrets().held());
    return held == nullptr ? nullptr : &held->secrets;
}

}  // namespace vesk_core::redaction
