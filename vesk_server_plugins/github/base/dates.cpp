#include "vesk_server_plugins/github/base/dates.hpp"

#include <cstdio>

#include "vesk_core/exception.hpp"
#include "vesk_core/log/log.hpp"
#include "vesk_core/redaction/outside_text.hpp"

namespace vesk_server_plugins::github::base {
namespace {

using vesk_core::Json;

// The logger of helper/common, which exports these readers to the operations: a
// warning reads the same whichever layer read the date.
std::shared_ptr<spdlog::logger> dates_logger() { return vesk_core::log::get("github.helper.common"); }

}  // namespace

std::optional<DateTime> convert_to_datetime(const std::optional<std::string>& date_str) {
    if (!date_str || date_str->empty()) return std::nullopt;
    auto value = DateTime::parse_iso8601(*date_str);
    if (!value) throw vesk_core::ValueError("Invalid isoformat string: '" + *date_str + "'");
    return value;
}

std::optional<DateTime> parse_date(const Json& date_value, const std::optional<DateTime>& default_value) {
    if (date_value.is_null()) return default_value;
    if (!date_value.is_string()) {
        dates_logger()->warn("Unexpected date value type: {}", date_value.type_name());
        return default_value;
    }
    std::string text = date_value.get<std::string>();
    const bool has_t = text.find('T') != std::string::npos;
    std::string candidate;
    if (has_t && text.find('Z') != std::string::npos) {
        for (const char c : text) candidate += c == 'Z' ? std::string("+00:00") : std::string(1, c);
    } else if (has_t || (text.find(' ') != std::string::npos && text.find(':') != std::string::npos)) {
        candidate = text;
    } else {
        candidate = text + "T00:00:00";
    }
    if (auto value = DateTime::parse_iso8601(candidate)) return value;
    dates_logger()->warn("Unexpected date value: {}", vesk_core::redaction::relayed_outside_text(text));
    return default_value;
}

std::string calendar_date(const DateTime& value) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", value.year, value.month, value.day);
    return text;
}

}  // namespace vesk_server_plugins::github::base
