#pragma once
// An ISO 8601 date-time as callers send it, keeping its zone as written: a value read
// from "2024-05-01T10:00:00+02:00" writes itself back with "+02:00", one read with "Z"
// with "Z", one without zone stays without.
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

    // The ISO form: YYYY-MM-DDTHH:MM:SS, ".ffffff" when there are microseconds, the zone.
    std::string to_string() const;

    // Offset of the zone from UTC in minutes (0 for "Z"), nothing without a zone.
    std::optional<int> offset_minutes() const;

    friend bool operator==(const DateTime&, const DateTime&) = default;
};

}  // namespace vesk_server_plugins::handler::model
