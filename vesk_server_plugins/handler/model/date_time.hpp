#pragma once
// An ISO 8601 date-time as callers send it, keeping its zone as written: a value read
// from "2024-05-01T10:00:00+02:00" writes itself back with "+02:00", one read with "Z"
// with "Z", one without zone stays without.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vesk_server_plugins::handler::model {

struct DateTime {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int microsecond = 0;
    // "" (no zone), "Z", or "+HH:MM" / "-HH:MM".
    std::string zone;

    // Accepts "YYYY-MM-DD" and "YYYY-MM-DD[T| ]HH:MM[:SS[.f...]][Z|±HH[:]MM|±HH]".
    // Fractions beyond microseconds are cut. Gives nothing for any other text or an
    // impossible date or time (month 13, 30 February, hour 24).
    static std::optional<DateTime> parse(std::string_view text);

    // The wider ISO 8601 reading, with nothing before or after:
    //   date  YYYY-MM-DD, YYYYMMDD, YYYY-Www-D, YYYYWwwD, YYYY-Www, YYYYWww (day 1)
    //   then optionally one separator character of any kind and a time:
    //   time  HH, HH:MM, HH:MM:SS, HHMM, HHMMSS, each optionally followed by '.' or ','
    //         and one or more digits of fraction (the first six count)
    //   zone  none, a capital 'Z' ending the text, or '+'/'-' and an offset in one of
    //         the time forms, of less than 24 hours
    // Years 1 to 9999, real calendar dates, no leap second. The zone is kept as
    // "Z", "+HH:MM", or "+HH:MM:SS[.ffffff]" for an offset with seconds.
    static std::optional<DateTime> parse_iso8601(std::string_view text);

    // The instant `unix_us` (microseconds since 1970-01-01T00:00:00Z) as the clock reads
    // it `offset_minutes` east of UTC, with `zone` as its zone text.
    static DateTime from_unix_micros(std::int64_t unix_us, int offset_minutes = 0, std::string zone = {});

    // The ISO form: YYYY-MM-DDTHH:MM:SS, ".ffffff" when there are microseconds, the zone.
    std::string to_string() const;

    // Offset of the zone from UTC in minutes (0 for "Z"), nothing without a zone.
    std::optional<int> offset_minutes() const;
    // The same in microseconds, exact also for an offset with seconds.
    std::optional<std::int64_t> offset_micros() const;
    // Microseconds since 1970-01-01T00:00:00Z; a value without zone is read as UTC.
    std::int64_t unix_micros() const;

    friend bool operator==(const DateTime&, const DateTime&) = default;
};

}  // namespace vesk_server_plugins::handler::model
