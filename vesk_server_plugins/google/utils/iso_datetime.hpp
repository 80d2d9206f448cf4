#pragma once
// ISO 8601 dates and date-times as Google's tokens and our callers write them.
//
// Accepted, with nothing before or after:
//   date      YYYY-MM-DD, YYYYMMDD, YYYY-Www-D, YYYYWwwD, YYYY-Www, YYYYWww (day 1)
//   then optionally one separator character of any kind and a time:
//   time      HH, HH:MM, HH:MM:SS, HHMM, HHMMSS, each optionally followed by '.' or ','
//             and one or more digits of fraction of a second (the first six count)
//   zone      none, a capital 'Z' ending the text, or '+'/'-' and an offset in one of
//             the time forms, of less than 24 hours
// Years 1 to 9999, real calendar dates, hours 0-23, minutes and seconds 0-59.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vesk_server_plugins::google::utils {

struct IsoDateTime {
    int year = 1;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int microsecond = 0;
    // Offset from UTC in microseconds; none when the text names no zone.
    std::optional<std::int64_t> utc_offset_us;

    // Microseconds since 1970-01-01T00:00:00Z; a value without zone is read as UTC.
    std::int64_t unix_micros() const;
};

std::optional<IsoDateTime> parse_iso_datetime(std::string_view text);

// YYYY-MM-DDTHH:MM:SS, then ".ffffff" only when the microseconds are not zero, of the
// instant `unix_us` seen at `offset_minutes` east of UTC; `zone_suffix` is appended
// as given ("" for a naive UTC text, "+07:00" for a zoned one).
std::string format_iso_datetime(std::int64_t unix_us, int offset_minutes, std::string_view zone_suffix);

}  // namespace vesk_server_plugins::google::utils
