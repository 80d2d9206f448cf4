#include "vesk_server_plugins/handler/model/date_time.hpp"

#include <cstdio>

namespace vesk_server_plugins::handler::model {

namespace {

bool digits(std::string_view text, std::size_t pos, std::size_t count, int& out) {
    if (pos + count > text.size()) return false;
    int value = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    out = value;
    return true;
}

bool leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && leap(year) ? 29 : days[month - 1];
}

}  // namespace

std::optional<DateTime> DateTime::parse(std::string_view text) {
    DateTime value;
    if (!digits(text, 0, 4, value.year) || text.size() < 10 || text[4] != '-' || text[7] != '-' ||
        !digits(text, 5, 2, value.month) || !digits(text, 8, 2, value.day)) {
        return std::nullopt;
    }
    if (value.month < 1 || value.month > 12 || value.day < 1 || value.day > days_in_month(value.year, value.month)) {
        return std::nullopt;
    }
    std::size_t pos = 10;
    if (pos == text.size()) return value;
    const char separator = text[pos];
    if (separator != 'T' && separator != 't' && separator != ' ') return std::nullopt;
    ++pos;
    if (!digits(text, pos, 2, value.hour) || pos + 2 >= text.size() || text[pos + 2] != ':' ||
        !digits(text, pos + 3, 2, value.minute)) {
        return std::nullopt;
    }
    pos += 5;
    if (pos < text.size() && text[pos] == ':') {
        if (!digits(text, pos + 1, 2, value.second)) return std::nullopt;
        pos += 3;
        if (pos < text.size() && (text[pos] == '.' || text[pos] == ',')) {
            ++pos;
            std::size_t count = 0;
            int micro = 0;
            while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
                if (count < 6) micro = micro * 10 + (text[pos] - '0');
                ++count;
                ++pos;
            }
            if (count == 0) return std::nullopt;
            for (std::size_t i = count; i < 6; ++i) micro *= 10;
            value.microsecond = micro;
        }
    }
    if (value.hour > 23 || value.minute > 59 || value.second > 59) return std::nullopt;
    if (pos == text.size()) return value;
    const char sign = text[pos];
    if ((sign == 'Z' || sign == 'z') && pos + 1 == text.size()) {
        value.zone = "Z";
        return value;
    }
    if (sign != '+' && sign != '-') return std::nullopt;
    int hours = 0;
    int minutes = 0;
    if (!digits(text, pos + 1, 2, hours)) return std::nullopt;
    std::size_t rest = pos + 3;
    if (rest < text.size() && text[rest] == ':') ++rest;
    if (rest < text.size()) {
        if (!digits(text, rest, 2, minutes) || rest + 2 != text.size()) return std::nullopt;
    }
    if (hours > 23 || minutes > 59) return std::nullopt;
    char zone[8];
    std::snprintf(zone, sizeof(zone), "%c%02d:%02d", sign, hours, minutes);
    value.zone = zone;
    return value;
}

std::string DateTime::to_string() const {
    char buffer[40];
    if (microsecond != 0) {
        std::snprintf(buffer, sizeof(buffer), "%04d-%02d-%02dT%02d:%02d:%02d.%06d", year, month, day, hour, minute,
                      second, microsecond);
    } else {
        std::snprintf(buffer, sizeof(buffer), "%04d-%02d-%02dT%02d:%02d:%02d", year, month, day, hour, minute, second);
    }
    return std::string(buffer) + zone;
}

std::optional<int> DateTime::offset_minutes() const {
    if (zone.empty()) return std::nullopt;
    if (zone == "Z") return 0;
    const int hours = (zone[1] - '0') * 10 + (zone[2] - '0');
    const int minutes = (zone[4] - '0') * 10 + (zone[5] - '0');
    const int total = hours * 60 + minutes;
    return zone[0] == '-' ? -total : total;
}

}  // namespace vesk_server_plugins::handler::model
