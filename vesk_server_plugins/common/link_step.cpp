#include "vesk_server_plugins/common/link_step.hpp"

#include "vesk_core/redaction/log_line.hpp"

namespace vesk_server_plugins::common {
namespace {

std::string step_text(const LinkStep& step) {
    std::string text = "the " + std::string(step.name) + " at " + vesk_core::redaction::address_for_log(step.address);
    if (!step.setting.empty()) text += " (from " + std::string(step.setting) + ")";
    return text + " failed";
}

}  // namespace

LinkStepFailed::LinkStepFailed(const LinkStep& step) : std::runtime_error(step_text(step)) {}

}  // namespace vesk_server_plugins::common
