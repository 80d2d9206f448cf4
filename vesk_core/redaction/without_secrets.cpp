#include "vesk_core/redaction/without_secrets.hpp"

#include "vesk_core/log/line_mask.hpp"
#include "vesk_core/threading/call_budget.hpp"

namespace vesk_core::redaction {

std::optional<std::string> secrets_hidden(std::string_view text) {
    const threading::CallBudget* call = threading::current_call_budget();
    if (call == nullptr || text.empty() || call->secrets().empty()) return std::nullopt;
    return call->secrets().hide(text);
}

std::string without_secrets(std::string_view text) {
    auto hidden = secrets_hidden(text);
    return hidden ? std::move(*hidden) : std::string(text);
}

}  // namespace vesk_core::redaction

namespace vesk_core::log {

std::optional<std::string> masked_line(std::string_view line) { return redaction::secrets_hidden(line); }

}  // namespace vesk_core::log
