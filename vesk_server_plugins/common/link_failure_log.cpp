#include "vesk_server_plugins/common/link_failure_log.hpp"

#include <nlohmann/json.hpp>

#include "vesk_core/exception.hpp"
#include "vesk_core/helpers/text.hpp"
#include "vesk_core/log/log.hpp"

namespace vesk_server_plugins::common {
namespace {

// Shorter values (an empty `error=`, a one-letter test code) would blank ordinary words.
constexpr std::size_t kShortestHiddenValue = 4;
// A chain deeper than this says nothing more useful.
constexpr int kMostCausesLogged = 4;

std::string message_of(const std::exception& error) {
    if (const auto* vesk = dynamic_cast<const vesk_core::VeskException*>(&error)) return vesk->message();
    // The JSON library's texts quote what it read (a token answer, say): its number only.
    if (const auto* json = dynamic_cast<const nlohmann::json::exception*>(&error)) return "JSON error " + std::to_string(json->id);
    return error.what();
}

void add_causes(const std::exception& error, std::string& text, int depth) {
    if (depth >= kMostCausesLogged) return;
    try {
        std::rethrow_if_nested(error);
    } catch (const std::exception& cause) {
        text += ", because " + message_of(cause);
        add_causes(cause, text, depth + 1);
    } catch (...) {
    }
}

void hide_values(std::string& text, const std::vector<std::string>& hidden) {
    for (const auto& value : hidden) {
        if (value.size() < kShortestHiddenValue) continue;
        for (auto at = text.find(value); at != std::string::npos; at = text.find(value, at)) {
            text.replace(at, value.size(), "[hidden]");
            at += 8;
        }
    }
}

}  // namespace

std::string link_failure_cause(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(std::move(error));
    } catch (const std::exception& failure) {
        std::string text = message_of(failure);
        add_causes(failure, text, 0);
        return text;
    } catch (...) {
    }
    return "an unknown error";
}

void warn_link_failed(std::string_view plugin_name, std::string_view code, std::string cause,
                      const std::vector<std::string>& hidden) {
    hide_values(cause, hidden);
    static const auto log = vesk_core::log::get("vesk_server_plugins.common.link");
    log->warn("Linking an account on {} failed ({}): {}", plugin_name, code, vesk_core::helpers::relayed_text(cause));
}

}  // namespace vesk_server_plugins::common
