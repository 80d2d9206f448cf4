/*
 * Runs a text through two sets of secrets, the configured ones and then those of the thread's
 * call, copying it only when something was hidden or the caller needs a string.
 */
#include "vesk_core/redaction/without_secrets.hpp"

#include "vesk_core/redaction/configured_secrets.hpp"
#include "vesk_core/redaction/secrets_of_call.hpp"

namespace vesk_core::redaction {

std::optional<std::string> secrets_hidden(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::optional<std::string> hidden;
    if (const KnownSecrets* configured = configured_secrets()) hidden = configured->hide(text);
    const CallSecrets* call = noted_secrets_of_current_call();
    if (call == nullptr || call->empty()) return hidden;
    // Searches the first pass's result, so both sets' marks add up; when this pass finds nothing,
    // `hidden` keeps what the first one made.
    if (auto again = call->hide(hidden ? std::string_view(*hidden) : text)) hidden = std::move(again);
    return hidden;
}

std::string without_secrets(std::string_view text) {
    auto hidden = secrets_hidden(text);
    return hidden ? std::move(*hidden) : std::string(text);
}

}  // namespace vesk_core::redaction
