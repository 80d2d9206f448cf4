#include "vesk_server_plugins/google/requests/dates.hpp"

#include "vesk_core/exception.hpp"

namespace vesk_server_plugins::google::requests {

std::optional<handler::model::DateTime> validate_date_format(const std::optional<std::string>& date) {
    if (!date || date->empty()) return std::nullopt;
    auto value = handler::model::DateTime::parse_iso8601(*date);
    if (!value) throw vesk_core::ValueError("Date must be in RFC 3339 format");
    return value;
}

void validate_date_member(std::string_view name, const std::optional<std::string>& value) {
    try {
        (void)validate_date_format(value);
    } catch (const vesk_core::ValueError& error) {
        throw vesk_core::ValueError("Invalid date format for " + std::string(name) + ": " + error.what());
    }
}

}  // namespace vesk_server_plugins::google::requests
