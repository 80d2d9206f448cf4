#include "vesk_core/log/log_text.hpp"

#include <nlohmann/json.hpp>

#include "vesk_core/exception.hpp"
#include "vesk_core/helpers/text.hpp"

namespace vesk_core::log {

std::string log_text_of(const std::exception& error) {
    if (const auto* logged = dynamic_cast<const LoggedAs*>(&error); logged != nullptr && !logged->log_text().empty()) {
        return logged->log_text();
    }
    if (const auto* vesk = dynamic_cast<const VeskException*>(&error)) return vesk->message();
    if (const auto* json = dynamic_cast<const nlohmann::json::exception*>(&error)) return "JSON error " + std::to_string(json->id);
    return error.what();
}

std::string one_log_line(std::string text) {
    for (char& c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) c = ' ';
    }
    return helpers::relayed_text(text);
}

}  // namespace vesk_core::log
