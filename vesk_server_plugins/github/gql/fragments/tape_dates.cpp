#include "vesk_server_plugins/github/gql/fragments/tape_dates.hpp"

#include <string_view>

#include "vesk_server_plugins/github/gql/fragments/base.hpp"

namespace vesk_server_plugins::github::gql::fragments {
namespace {

using handler::model::DateTime;
using Type = simdjson::dom::element_type;
namespace tape = vesk_core::helpers::tape;

bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

// GitHub's usual form, "YYYY-MM-DDTHH:MM:SSZ", read without the general parsers: the
// value they give it (the date rule makes "Z" "+00:00"), or nothing for any other text or
// an impossible date, which the general road then reads or refuses.
std::optional<DateTime> utc_seconds_time(std::string_view text) {
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != 'Z') {
        return std::nullopt;
    }
    const auto digits = [text](std::size_t at, std::size_t count, int& out) {
        out = 0;
        for (std::size_t i = at; i < at + count; ++i) {
            if (text[i] < '0' || text[i] > '9') return false;
            out = out * 10 + (text[i] - '0');
        }
        return true;
    };
    DateTime out;
    if (!digits(0, 4, out.year) || !digits(5, 2, out.month) || !digits(8, 2, out.day) || !digits(11, 2, out.hour) ||
        !digits(14, 2, out.minute) || !digits(17, 2, out.second)) {
        return std::nullopt;
    }
    if (out.year < 1 || out.month < 1 || out.month > 12 || out.day < 1 ||
        out.day > days_in_month(out.year, out.month) || out.hour > 23 || out.minute > 59 || out.second > 59) {
        return std::nullopt;
    }
    out.zone = "+00:00";
    return out;
}

// read_date_time of a filled text and then the model layer's reading of the text it gives.
DateTime filled_date_time(std::string_view wire) {
    if (auto usual = utc_seconds_time(wire)) return std::move(*usual);
    const auto parsed = DateTime::parse_iso8601(with_utc_offsets(wire));
    if (!parsed) tape::leave_to_the_tree();
    auto read = DateTime::parse(parsed->to_string());
    if (!read) tape::leave_to_the_tree();
    return std::move(*read);
}

// The text of a string element; any other non-null value leaves.
std::string_view wire_text(simdjson::dom::element value) {
    if (value.type() != Type::STRING) tape::leave_to_the_tree();
    return value.get_string().value_unsafe();
}

}  // namespace

std::optional<DateTime> gql_date_time(simdjson::dom::element value) {
    if (value.type() == Type::NULL_VALUE) return std::nullopt;
    const std::string_view wire = wire_text(value);
    if (wire.empty()) return std::nullopt;
    return filled_date_time(wire);
}

std::optional<DateTime> rest_date_time(simdjson::dom::element value) {
    if (value.type() == Type::NULL_VALUE) return std::nullopt;
    const std::string_view wire = wire_text(value);
    if (wire.empty()) tape::leave_to_the_tree();
    return filled_date_time(wire);
}

}  // namespace vesk_server_plugins::github::gql::fragments
