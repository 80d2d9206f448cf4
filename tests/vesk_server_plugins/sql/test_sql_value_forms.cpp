// The JSON form of each kind of database value, the same through both dialects and
// through both MySQL protocols (plain text and bound parameters).
#include <gtest/gtest.h>

#include "sql_servers.hpp"
#include "support/services_env.hpp"
#include "vesk_server_plugins/sql/service/query.hpp"

namespace {

using vesk_core::Json;
using vesk_server_plugins::sql::database::ConnectionPools;
using vesk_server_plugins::sql::database::SqlSettings;
using vesk_server_plugins::sql::service::query_sql;

struct FormCase {
    const char* expression;
    Json expected;
};

// Every expression is read once as plain text and once next to a bound placeholder.
void expect_forms(const std::string& url, const std::vector<FormCase>& cases, const std::string& prelude = "") {
    ConnectionPools pools{SqlSettings{}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        const Json plain = query_sql(pools, url, prelude + "SELECT " + std::string(c.expression) + " AS v");
        EXPECT_EQ(plain, (Json{{{"v", c.expected}}}));
        if (prelude.empty()) {
            const Json bound = query_sql(pools, url, "SELECT " + std::string(c.expression) + " AS v, :p AS p",
                                         Json{{"p", "x"}});
            EXPECT_EQ(bound, (Json{{{"v", c.expected}, {"p", "x"}}}));
        }
    }
}

TEST(SqlValueForms, Postgresql) {
    std::string url;
    VESK_REQUIRE_SERVICE("VESK_TEST_POSTGRES_URL", url);
    expect_forms(url, {
                          {"NULL::int", nullptr},
                          {"true", true},
                          {"42::smallint", 42},
                          {"9223372036854775807::bigint", 9223372036854775807LL},
                          {"1.5::float8", 1.5},
                          {"0.1::real", 0.1},
                          {"'NaN'::float8", "NaN"},
                          {"'-Infinity'::float8", "-Infinity"},
                          {"12.50::numeric(10,2)", "12.50"},
                          {"123456789012345678901234567890.000001", "123456789012345678901234567890.000001"},
                          {"'2024-01-02'::date", "2024-01-02"},
                          {"'03:04:05.123'::time", "03:04:05.123"},
                          {"'2024-01-02 03:04:05.5'::timestamp", "2024-01-02T03:04:05.5"},
                          {"'infinity'::timestamp", "infinity"},
                          {"'04:05:06+02'::timetz", "04:05:06+02:00"},
                          {"'1 day 2 hours'::interval", "P1DT2H"},
                          {"'{\"a\": [1, null]}'::jsonb", Json::parse(R"({"a": [1, null]})")},
                          {"'[1, 2]'::json", Json::parse("[1, 2]")},
                          {"'\\xDEADBEEF'::bytea", "3q2+7w=="},
                          {"'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'::uuid", "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11"},
                          {"B'101'::bit(3)", "101"},
                          {"ARRAY[1, 2, NULL]", Json::parse("[1, 2, null]")},
                          {"ARRAY['a b', 'c\"d', 'e\\f']", Json::parse(R"(["a b", "c\"d", "e\\f"])")},
                          {"ARRAY[[1, 2], [3, 4]]", Json::parse("[[1, 2], [3, 4]]")},
                          {"'{}'::int[]", Json::array()},
                          {"ARRAY['2024-01-02 03:04:05'::timestamp]", Json::parse(R"(["2024-01-02T03:04:05"])")},
                          {"ARRAY['{\"k\": 1}'::jsonb]", Json::parse(R"([{"k": 1}])")},
                          {"'text \xC3\xA9'::text", "text \xC3\xA9"},
                      });
    // A zone-carrying timestamp is given in the session's zone, with its offset.
    expect_forms(url, {{"'2024-01-02 03:04:05+02'::timestamptz", "2024-01-02T06:34:05+05:30"}},
                 "SET TimeZone = 'Asia/Kolkata'; ");
}

TEST(SqlValueForms, Mysql) {
    std::string url;
    VESK_REQUIRE_SERVICE("VESK_TEST_MYSQL_URL", url);
    expect_forms(url, {
                          {"NULL", nullptr},
                          {"TRUE", 1},
                          {"CAST(42 AS SIGNED)", 42},
                          {"CAST(18446744073709551615 AS UNSIGNED)", 18446744073709551615ULL},
                          {"1.5e0", 1.5},
                          {"CAST(0.1 AS FLOAT)", 0.1},
                          {"CAST(12.50 AS DECIMAL(10,2))", "12.50"},
                          {"123456789012345678901234567890.000001", "123456789012345678901234567890.000001"},
                          {"DATE '2024-01-02'", "2024-01-02"},
                          {"TIME '03:04:05.123'", "03:04:05.123"},
                          {"TIME '-838:59:59'", "-838:59:59"},
                          {"TIMESTAMP '2024-01-02 03:04:05.5'", "2024-01-02T03:04:05.5"},
                          {"CAST('2024-01-02 03:04:05' AS DATETIME)", "2024-01-02T03:04:05"},
                          {"JSON_OBJECT('a', JSON_ARRAY(1, NULL))", Json::parse(R"({"a": [1, null]})")},
                          {"X'DEADBEEF'", "3q2+7w=="},
                          {"'text \xC3\xA9'", "text \xC3\xA9"},
                      });
}

TEST(SqlValueForms, MysqlColumnTypes) {
    std::string url;
    VESK_REQUIRE_SERVICE("VESK_TEST_MYSQL_URL", url);
    const std::string table = vesk_sql_test::unique_table("forms");
    vesk_sql_test::direct_query(url, "CREATE TABLE " + table +
                                         " (b BIT(3), y YEAR, e ENUM('x', 'y'), j JSON, f FLOAT, bl BLOB, "
                                         "ts TIMESTAMP(3) NULL, u TINYINT UNSIGNED)");
    vesk_sql_test::direct_query(url, "INSERT INTO " + table +
                                         " VALUES (b'101', 2024, 'y', '{\"k\": [true]}', 0.25, X'00FF', "
                                         "'2024-01-02 03:04:05.120', 255)");
    const Json expected = Json::parse(R"([{"b": "101", "y": 2024, "e": "y", "j": {"k": [true]}, "f": 0.25,
        "bl": "AP8=", "ts": "2024-01-02T03:04:05.120", "u": 255}])");
    ConnectionPools pools{SqlSettings{}};
    EXPECT_EQ(query_sql(pools, url, "SELECT * FROM " + table), expected);
    EXPECT_EQ(query_sql(pools, url, "SELECT * FROM " + table + " WHERE u = :u", Json{{"u", 255}}), expected);
    vesk_sql_test::direct_query(url, "DROP TABLE " + table);
}

}  // namespace
