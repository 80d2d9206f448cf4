#include "vesk_server_plugins/common/link_failure_log.hpp"

#include "vesk_core/log/log.hpp"
#include "vesk_core/log/log_text.hpp"
#include "vesk_core/redaction/log_line.hpp"

namespace vesk_server_plugins::common {
namespace {

// A chain deeper than this says nothing more useful; one more than the four causes a
// road's own errors nest, for the step they failed in (link_step.hpp).
constexpr int kMostCausesLogged = 5;

void add_causes(const std::exception& error, std::string& text, int depth) {
    if (depth >= kMostCausesLogged) return;
    try {
        std::rethrow_if_nested(error);
    } catch (const std::exception& cause) {
        text += ", because " + vesk_core::log::log_text_of(cause);
        add_causes(cause, text, depth + 1);
    } catch (...) {
    }
}

}  // namespace

std::string link_failure_cause(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(std::move(error));
    } catch (const std::exception& failure) {
        std::string text = vesk_core::log::log_text_of(failure);
        add_causes(failure, text, 0);
        return text;
    } catch (...) {
    }
    return "an unknown error";
}

void warn_link_failed(std::string_view plugin_name, std::string_view code, std::string_view cause,
                      const vesk_core::redaction::KnownSecrets& hidden) {
    static const auto log = vesk_core::log::get("vesk_server_plugins.common.link");
    log->warn("Linking an account on {} failed ({}): {}", plugin_name, code,
              vesk_core::redaction::one_log_line(hidden.hidden_in(cause)));
}

}  // namespace vesk_server_plugins::common
