#include "vesk_server_plugins/github/requests/common.hpp"

#include <cctype>

#include "vesk_core/exception.hpp"

namespace vesk_server_plugins::github::requests {

static_assert(constant::MAXIMUM_ITEM_PER_PAGE == 100, "the per_page descriptions name the maximum");

std::optional<DateTime> validate_date_format(const std::optional<std::string>& value) {
    if (!value || value->empty()) return std::nullopt;
    auto parsed = DateTime::parse_iso8601(*value);
    if (!parsed) throw vesk_core::ValueError("Date must be in ISO 8601 format");
    return parsed;
}

void validate_fields_datetime_iso_8601(const std::vector<DateField>& fields) {
    for (const auto& [name, value] : fields) {
        try {
            validate_date_format(*value);
        } catch (const vesk_core::ValueError& error) {
            throw vesk_core::ValueError(std::string("Invalid date format for ") + name + ": " + error.what());
        }
    }
}

namespace {

// Up to `max_digits` digits at `pos`; nothing when there is none.
std::optional<int> read_number(std::string_view text, std::size_t& pos, std::size_t min_digits, std::size_t max_digits) {
    std::size_t start = pos;
    int number = 0;
    while (pos < text.size() && pos - start < max_digits && std::isdigit(static_cast<unsigned char>(text[pos]))) {
        number = number * 10 + (text[pos] - '0');
        ++pos;
    }
    if (pos - start < min_digits) return std::nullopt;
    return number;
}

bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

}  // namespace

DateTime read_github_date(std::string_view text) {
    const auto mismatch = [&] {
        return vesk_core::ValueError("time data '" + std::string(text) + "' does not match format '" +
                                     constant::GITHUB_DATE_FORMAT + "'");
    };
    std::size_t pos = 0;
    const auto year = read_number(text, pos, 4, 4);
    if (!year || pos >= text.size() || text[pos++] != '-') throw mismatch();
    const auto month = read_number(text, pos, 1, 2);
    if (!month || *month < 1 || *month > 12 || pos >= text.size() || text[pos++] != '-') throw mismatch();
    const auto day = read_number(text, pos, 1, 2);
    if (!day || *day < 1 || *day > 31) throw mismatch();
    if (pos != text.size()) throw vesk_core::ValueError("unconverted data remains: " + std::string(text.substr(pos)));
    if (*year < 1 || *day > days_in_month(*year, *month)) throw vesk_core::ValueError("day is out of range for month");
    DateTime date;
    date.year = *year;
    date.month = *month;
    date.day = *day;
    return date;
}

std::optional<DateTime> read_optional_github_date(const std::optional<std::string>& value) {
    if (!value || value->empty()) return std::nullopt;
    return read_github_date(*value);
}

void validate_fields_github_date(const std::vector<DateField>& fields) {
    for (const auto& [name, value] : fields) {
        try {
            read_optional_github_date(*value);
        } catch (const vesk_core::ValueError& error) {
            throw vesk_core::ValueError(std::string("Invalid date format for ") + name + ": " + error.what());
        }
    }
}

}  // namespace vesk_server_plugins::github::requests
