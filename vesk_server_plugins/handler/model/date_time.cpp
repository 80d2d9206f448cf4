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

constexpr std::int64_t kMicrosPerSecond = 1000000;
constexpr std::int64_t kMicrosPerDay = 86400 * kMicrosPerSecond;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civil_from_days(std::int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(y + (month <= 2));
}

// ISO weekday of a day number: 1 = Monday ... 7 = Sunday.
int iso_weekday(std::int64_t days) {
    const std::int64_t w = (days + 3) % 7;  // 1970-01-01 was a Thursday
    return static_cast<int>((w < 0 ? w + 7 : w) + 1);
}

// Length of the date part, resolving the week-date forms the usual way.
std::optional<std::size_t> iso_date_length(std::string_view text) {
    if (text.size() < 7) return std::nullopt;
    if (text.size() == 7) return 7;
    if (text[4] == '-') {
        if (text[5] != 'W') return 10;
        if (text.size() > 8 && text[8] == '-') {
            if (text.size() == 9) return std::nullopt;
            return 10;
        }
        return 8;
    }
    if (text[4] == 'W') {
        std::size_t idx = 7;
        while (idx < text.size() && is_digit(text[idx])) ++idx;
        if (idx < 9) return idx;
        return idx % 2 == 0 ? 7 : 8;
    }
    return 8;
}

bool parse_iso_date(std::string_view text, DateTime& out) {
    int year = 0;
    if (!digits(text, 0, 4, year) || year < 1) return false;
    const bool extended = text.size() > 4 && text[4] == '-';
    std::size_t pos = extended ? 5 : 4;
    if (pos < text.size() && text[pos] == 'W') {
        ++pos;
        int week = 0;
        if (!digits(text, pos, 2, week)) return false;
        pos += 2;
        int weekday = 1;
        if (pos < text.size()) {
            if (extended) {
                if (text[pos] != '-') return false;
                ++pos;
            }
            if (!digits(text, pos, 1, weekday)) return false;
            ++pos;
        }
        if (pos != text.size() || weekday < 1 || weekday > 7) return false;
        const std::int64_t jan1 = days_from_civil(year, 1, 1);
        const int jan1_weekday = iso_weekday(jan1);
        const bool has_53 = jan1_weekday == 4 || (jan1_weekday == 3 && leap(year));
        if (week < 1 || week > 53 || (week == 53 && !has_53)) return false;
        const std::int64_t jan4 = jan1 + 3;
        const std::int64_t week1_monday = jan4 - (iso_weekday(jan4) - 1);
        civil_from_days(week1_monday + (week - 1) * 7 + (weekday - 1), out.year, out.month, out.day);
        return out.year >= 1 && out.year <= 9999;
    }
    int month = 0;
    int day = 0;
    if (!digits(text, pos, 2, month)) return false;
    pos += 2;
    if (extended) {
        if (pos >= text.size() || text[pos] != '-') return false;
        ++pos;
    }
    if (!digits(text, pos, 2, day)) return false;
    pos += 2;
    if (pos != text.size()) return false;
    if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return false;
    out.year = year;
    out.month = month;
    out.day = day;
    return true;
}

struct TimeOfDay {
    int hour = 0;
    int minute = 0;
    int second = 0;
    int microsecond = 0;
};

// HH[:MM[:SS]] or HH[MM[SS]], then an optional fraction; the whole text must be used.
bool parse_time_of_day(std::string_view text, TimeOfDay& out) {
    int values[3] = {0, 0, 0};
    std::size_t pos = 0;
    bool colons = false;
    for (int component = 0; component < 3; ++component) {
        if (!digits(text, pos, 2, values[component])) return false;
        pos += 2;
        if (pos == text.size()) break;
        const char next = text[pos];
        if (next == '.' || next == ',') break;
        if (component == 2) return false;
        if (component == 0) colons = next == ':';
        if (colons) {
            if (next != ':') return false;
            ++pos;
        }
    }
    int micro = 0;
    if (pos < text.size()) {
        if (text[pos] != '.' && text[pos] != ',') return false;
        ++pos;
        const std::size_t start = pos;
        int counted = 0;
        while (pos < text.size() && is_digit(text[pos])) {
            if (counted < 6) {
                micro = micro * 10 + (text[pos] - '0');
                ++counted;
            }
            ++pos;
        }
        if (pos == start || pos != text.size()) return false;
        for (; counted < 6; ++counted) micro *= 10;
    }
    if (values[0] > 23 || values[1] > 59 || values[2] > 59) return false;
    out = TimeOfDay{values[0], values[1], values[2], micro};
    return true;
}

std::string zone_text(char sign, const TimeOfDay& offset) {
    char buffer[24];
    int written = std::snprintf(buffer, sizeof buffer, "%c%02d:%02d", sign, offset.hour, offset.minute);
    std::string out(buffer, static_cast<std::size_t>(written));
    if (offset.second != 0 || offset.microsecond != 0) {
        written = std::snprintf(buffer, sizeof buffer, ":%02d", offset.second);
        out.append(buffer, static_cast<std::size_t>(written));
    }
    if (offset.microsecond != 0) {
        written = std::snprintf(buffer, sizeof buffer, ".%06d", offset.microsecond);
        out.append(buffer, static_cast<std::size_t>(written));
    }
    return out;
}

bool parse_iso_time_and_zone(std::string_view text, DateTime& out) {
    const std::size_t zone_at = text.find_first_of("+-Z");
    TimeOfDay time;
    if (!parse_time_of_day(text.substr(0, zone_at), time)) return false;
    out.hour = time.hour;
    out.minute = time.minute;
    out.second = time.second;
    out.microsecond = time.microsecond;
    if (zone_at == std::string_view::npos) return true;
    const char sign = text[zone_at];
    const std::string_view offset = text.substr(zone_at + 1);
    if (sign == 'Z') {
        if (!offset.empty()) return false;
        out.zone = "Z";
        return true;
    }
    TimeOfDay delta;
    if (!parse_time_of_day(offset, delta)) return false;
    out.zone = zone_text(sign, delta);
    return true;
}

}  // namespace

std::optional<DateTime> DateTime::parse_iso8601(std::string_view text) {
    const auto length = iso_date_length(text);
    if (!length || *length > text.size()) return std::nullopt;
    DateTime value;
    if (!parse_iso_date(text.substr(0, *length), value)) return std::nullopt;
    if (*length == text.size()) return value;
    // One separator of any kind, then a time is required.
    const std::string_view rest = text.substr(*length + 1);
    if (rest.empty() || !parse_iso_time_and_zone(rest, value)) return std::nullopt;
    return value;
}

DateTime DateTime::from_unix_micros(std::int64_t unix_us, int offset_minutes, std::string zone) {
    const std::int64_t local = unix_us + offset_minutes * 60LL * kMicrosPerSecond;
    std::int64_t days = local / kMicrosPerDay;
    std::int64_t in_day = local % kMicrosPerDay;
    if (in_day < 0) {
        in_day += kMicrosPerDay;
        --days;
    }
    DateTime value;
    civil_from_days(days, value.year, value.month, value.day);
    const std::int64_t seconds = in_day / kMicrosPerSecond;
    value.hour = static_cast<int>(seconds / 3600);
    value.minute = static_cast<int>(seconds / 60 % 60);
    value.second = static_cast<int>(seconds % 60);
    value.microsecond = static_cast<int>(in_day % kMicrosPerSecond);
    value.zone = std::move(zone);
    return value;
}

std::int64_t DateTime::unix_micros() const {
    const std::int64_t days = days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    const std::int64_t local =
        days * kMicrosPerDay + ((hour * 60LL + minute) * 60 + second) * kMicrosPerSecond + microsecond;
    return local - offset_micros().value_or(0);
}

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
    char zone[16];  // room for any int, so the compiler can see nothing is cut
    std::snprintf(zone, sizeof(zone), "%c%02d:%02d", sign, hours, minutes);
    value.zone = zone;
    return value;
}

namespace {

// Writes `value` as `width` decimal digits, zero-padded, ending before `end`.
char* put_digits(char* end, int value, int width) {
    for (int i = 0; i < width; ++i) {
        *--end = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return end;
}

}  // namespace

std::string DateTime::to_string() const {
    // Every GitHub record carries a few of these, so the common form is written by hand;
    // anything outside it goes through snprintf as before.
    const bool common = year >= 0 && year <= 9999 && month >= 0 && month <= 99 && day >= 0 && day <= 99 &&
                        hour >= 0 && hour <= 99 && minute >= 0 && minute <= 99 && second >= 0 && second <= 99 &&
                        microsecond >= 0 && microsecond <= 999999;
    if (common) {
        std::string out(microsecond != 0 ? 26 : 19, 'T');
        char* at = out.data();
        put_digits(at + 4, year, 4);
        at[4] = '-';
        put_digits(at + 7, month, 2);
        at[7] = '-';
        put_digits(at + 10, day, 2);
        put_digits(at + 13, hour, 2);
        at[13] = ':';
        put_digits(at + 16, minute, 2);
        at[16] = ':';
        put_digits(at + 19, second, 2);
        if (microsecond != 0) {
            at[19] = '.';
            put_digits(at + 26, microsecond, 6);
        }
        out += zone;
        return out;
    }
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
    const auto micros = offset_micros();
    if (!micros) return std::nullopt;
    return static_cast<int>(*micros / (60 * kMicrosPerSecond));
}

std::optional<std::int64_t> DateTime::offset_micros() const {
    if (zone.empty()) return std::nullopt;
    if (zone == "Z") return 0;
    TimeOfDay offset;
    if (zone.size() < 2 || !parse_time_of_day(std::string_view(zone).substr(1), offset)) return std::nullopt;
    const std::int64_t magnitude =
        ((offset.hour * 60LL + offset.minute) * 60 + offset.second) * kMicrosPerSecond + offset.microsecond;
    return zone[0] == '-' ? -magnitude : magnitude;
}

}  // namespace vesk_server_plugins::handler::model
