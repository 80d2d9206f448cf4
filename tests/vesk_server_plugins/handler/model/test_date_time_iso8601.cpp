/*
 * Checks that ISO 8601 date texts turn into exact microsecond instants and back. Tables of texts
 * go through the parser, and the tests compare the instant, the presence of an offset and the zone
 * text; a text without a zone is counted as UTC. The last test goes the other way, from
 * microseconds or hand-set fields to text, and includes one round trip.
 */
#include "vesk_server_plugins/handler/model/date_time.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using vesk_server_plugins::handler::model::DateTime;

std::optional<DateTime> parse_iso_datetime(const char* text) { return DateTime::parse_iso8601(text); }

// 2022-01-01T00:00:00Z
constexpr std::int64_t kNewYear = 1640995200LL * 1000000;
constexpr std::int64_t kHour = 3600LL * 1000000;

struct Accepted {
    const char* text;
    std::int64_t unix_us;
    bool zoned;
};

TEST(DateTimeIso8601, AcceptsEveryDocumentedForm) {
    // Offsets are subtracted from the local time: 07:00 at +07:00 and 19:00 at -05:00 on the day
    // before both give midnight UTC. A fraction counts in seconds even after a bare hour, so
    // T10.25 is ten hours plus 250000 microseconds. Digits past the sixth are cut, not rounded:
    // ,1234567 gives 123456. A week without a day means its Monday.
    const Accepted cases[] = {
        {"2022-01-01", kNewYear, false},
        {"20220101", kNewYear, false},
        {"2022-01-01T00:00:00Z", kNewYear, true},
        {"2022-01-01T07:00:00+07:00", kNewYear, true},
        {"2021-12-31T19:00-05:00", kNewYear, true},
        {"2022-01-01 10:30", kNewYear + 10 * kHour + 30 * 60 * 1000000LL, false},
        {"2022-01-01x10", kNewYear + 10 * kHour, false},
        {"20220101T103000", kNewYear + 10 * kHour + 30 * 60 * 1000000LL, false},
        {"2022-01-01T00:00:00.5", kNewYear + 500000, false},
        {"2022-01-01T00:00:00,1234567", kNewYear + 123456, false},
        {"2022-01-01T10.25", kNewYear + 10 * kHour + 250000, false},
        {"2022-01-01T00:00:00+0000", kNewYear, true},
        {"2022-01-01T00:00:00-00:00:30", kNewYear + 30 * 1000000LL, true},
        // ISO week dates: 2021-W52-6 is Saturday 2022-01-01; week 1 of 2022 starts 2022-01-03.
        {"2021-W52-6", kNewYear, false},
        {"2021W526", kNewYear, false},
        {"2022-W01", kNewYear + 2 * 24 * kHour, false},
        {"2022W01", kNewYear + 2 * 24 * kHour, false},
        {"2020-W53-1", 1609113600LL * 1000000, false},
        {"2024-02-29", 1709164800LL * 1000000, false},
    };
    for (const auto& item : cases) {
        const auto value = parse_iso_datetime(item.text);
        ASSERT_TRUE(value.has_value()) << item.text;
        EXPECT_EQ(value->unix_micros(), item.unix_us) << item.text;
        EXPECT_EQ(value->offset_micros().has_value(), item.zoned) << item.text;
    }
}

TEST(DateTimeIso8601, RefusesWhatIsNotAFullDateOrTime) {
    // Near misses of accepted forms: 10:3000 mixes the two time styles, 2021 has no week 53 and
    // 2023 no 29 February. Surrounding spaces are refused, not trimmed.
    const char* refused[] = {
        "",           " ",          "2022-01",          "2022",           "2022-001",
        "01/01/2022", "2022/01/01", "01-01-2022",       " 2022-01-01",    "2022-01-01 ",
        "2022-13-01", "2022-02-30", "2023-02-29",       "2022-01-01T",    "2022-01-01T24:00",
        "2022-01-01T00:60", "2022-01-01T00:00:60", "2022-01-01T00:00:00z", "2022-01-01T00:00:00Z+01",
        "2022-01-01T00:00:00+24:00", "2022-01-01T10:3000", "2022-01-01T00:00:00.", "2021-W53-1",
        "2022-W00",   "2022-W01-8", "0000-01-01",       "2022-01-01T1",   "2022-01-01T10:30:00:00",
    };
    for (const char* text : refused) EXPECT_FALSE(parse_iso_datetime(text).has_value()) << '"' << text << '"';
}

TEST(DateTimeIso8601, KeepsTheZoneAsWrittenAndItsExactOffset) {
    struct Case {
        const char* text;
        const char* zone;
        // Empty means no zone was given, which differs from Z with its offset of 0.
        std::optional<std::int64_t> offset_us;
    };
    // Short offsets come back with colons: +0530 becomes +05:30, or 330 minutes. The sign covers
    // every part, so -00:00:30.5 is -30500000 microseconds.
    const Case cases[] = {
        {"2022-01-01T00:00:00", "", std::nullopt},
        {"2022-01-01T00:00:00Z", "Z", 0},
        {"2022-01-01T00:00+0530", "+05:30", 330 * 60 * 1000000LL},
        {"2022-01-01T00:00-07", "-07:00", -7 * kHour},
        {"2022-01-01T00:00:00-00:00:30.5", "-00:00:30.500000", -30500000},
    };
    for (const auto& item : cases) {
        const auto value = DateTime::parse_iso8601(item.text).value();
        EXPECT_EQ(value.zone, item.zone) << item.text;
        EXPECT_EQ(value.offset_micros(), item.offset_us) << item.text;
    }
}

TEST(DateTimeIso8601, FormatsAnInstantWithMicrosecondsOnlyWhenPresent) {
    EXPECT_EQ(DateTime::from_unix_micros(kNewYear).to_string(), "2022-01-01T00:00:00");
    EXPECT_EQ(DateTime::from_unix_micros(kNewYear + 500000).to_string(), "2022-01-01T00:00:00.500000");
    // The instant is one microsecond before midnight UTC; the offset of 420 minutes moves the
    // printed clock to 06:59:59.999999 on 1 January.
    EXPECT_EQ(DateTime::from_unix_micros(kNewYear - 1, 7 * 60, "+07:00").to_string(),
              "2022-01-01T06:59:59.999999+07:00");
    // Before 1970 the split into days has to round down, or -1 would not land on the last
    // microsecond of 31 December.
    EXPECT_EQ(DateTime::from_unix_micros(-1, 0, "Z").to_string(), "1969-12-31T23:59:59.999999Z");
    // Written and read back, an instant stays the same.
    const auto back = DateTime::parse_iso8601(DateTime::from_unix_micros(kNewYear + 123, 7 * 60, "+07:00").to_string());
    EXPECT_EQ(back.value().unix_micros(), kNewYear + 123);
    // Every width pads with zeros; fields past the usual form still print.
    DateTime early;
    early.year = 7;
    early.month = 3;
    early.day = 4;
    early.hour = 5;
    early.minute = 6;
    early.second = 9;
    early.microsecond = 42;
    early.zone = "-01:30";
    EXPECT_EQ(early.to_string(), "0007-03-04T05:06:09.000042-01:30");
    early.year = 12345;
    early.microsecond = 0;
    EXPECT_EQ(early.to_string(), "12345-03-04T05:06:09-01:30");
}

}  // namespace
