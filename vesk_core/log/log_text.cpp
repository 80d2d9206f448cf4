#include "vesk_core/log/log_text.hpp"

#include <nlohmann/json.hpp>

#include "vesk_core/exception.hpp"

namespace vesk_core::log {

std::string log_text_of(const std::exception& error) {
    if (const auto* logged = dynamic_cast<const LoggedAs*>(&error); logged != nullptr && !logged->log_text().empty()) {
        return logged->log_text();
    }
    if (const auto* vesk = dynamic_cast<const VeskException*>(&error)) return vesk->message();
    if (const auto* json = dynamic_cast<const nlohmann::json::exception*>(&error)) {
        return "JSON error " + std::to_string(json->id);
    }
    return error.what();
}

}  // namespace vesk_core::log
