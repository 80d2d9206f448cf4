// The answer limit (VESK_SQL_MAX_RESULT_BYTES) on the real PostgreSQL and MariaDB
// servers: counted to the byte, the rest of a result past it discarded without being
// read, and the pooled connection fit for the next caller or given up.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "sql_servers.hpp"
#include "support/services_env.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_core/helpers/json_text_write.hpp"
#include "vesk_core/threading/call_budget.hpp"
#include "vesk_core/threading/server_budget.hpp"
#include "vesk_server_plugins/sql/service/query.hpp"

namespace {

using namespace std::chrono_literals;
using vesk_core::Json;
using vesk_core::helpers::json_text;
using vesk_server_plugins::sql::database::ConnectionPools;
using vesk_server_plugins::sql::database::Dialect;
using vesk_server_plugins::sql::service::query_sql;
using vesk_sql_test::direct_query;
using vesk_sql_test::SqlServer;

using vesk_sql_test::limited_to;
using vesk_sql_test::too_large;

class SqlResultLimit : public ::testing::TestWithParam<SqlServer> {
protected:
    void SetUp() override { VESK_REQUIRE_SQL_SERVER(GetParam().variable, url_); }

    bool postgres() const { return GetParam().dialect == Dialect::postgresql; }

    // The numbers 1..`last` as column `n` of a row source that yields its rows as made
    // (PostgreSQL would first store all of a series in FROM).
    std::string series(const std::string& last) const {
        return postgres() ? "(SELECT generate_series(1, " + last + ") AS n) AS g"
                          : "(SELECT seq AS n FROM seq_1_to_" + last + ") AS g";
    }

    // The refusal's text, or "" when the query was answered.
    static std::string refusal(ConnectionPools& pools, const std::string& url, const std::string& sql,
                               const std::optional<Json>& variables = std::nullopt) {
        try {
            query_sql(pools, url, sql, variables);
        } catch (const vesk_core::ValueError& error) {
            return error.what();
        }
        return "";
    }

    std::string session_id(ConnectionPools& pools) {
        return query_sql(pools, url_, postgres() ? "SELECT pg_backend_pid() AS id" : "SELECT CONNECTION_ID() AS id")[0]
                   ["id"]
                       .dump();
    }

    std::string url_;
};

TEST_P(SqlResultLimit, CountsTheRowsTextToTheByteOnBothProtocols) {
    // Numbers, texts of growing length and nulls; bound values go through the prepared
    // road (MariaDB's binary protocol), none through the plain text one.
    const std::string base = "SELECT n, REPEAT('x', n) AS v, NULL AS z FROM " + series("40");
    const struct {
        std::string sql;
        std::optional<Json> variables;
    } cases[] = {{base + " ORDER BY n", std::nullopt}, {base + " WHERE n <= :top ORDER BY n", Json{{"top", 40}}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        ConnectionPools unlimited(limited_to(std::size_t{1} << 20));
        const Json whole = query_sql(unlimited, url_, c.sql, c.variables);
        ASSERT_EQ(whole.size(), 40U);
        const std::size_t size = json_text(whole).size();

        ConnectionPools exact(limited_to(size));
        std::size_t counted = 0;
        EXPECT_EQ(json_text(query_sql(exact, url_, c.sql, c.variables, &counted)), json_text(whole));
        EXPECT_EQ(counted, size);

        ConnectionPools short_by_one(limited_to(size - 1));
        EXPECT_EQ(refusal(short_by_one, url_, c.sql, c.variables), too_large(size - 1));
    }
    // A count and an empty list are no rows to count.
    ConnectionPools tiny(limited_to(1));
    EXPECT_EQ(query_sql(tiny, url_, "SELECT n FROM " + series("3") + " WHERE n > 5"), Json::array());
    EXPECT_EQ(refusal(tiny, url_, "SELECT 1 AS n"), too_large(1));
}

TEST_P(SqlResultLimit, APassedLimitStopsTheServerAndLeavesNoChangeBehind) {
    const std::string table = vesk_sql_test::unique_table("limit");
    direct_query(url_, "CREATE TABLE " + table + " (id INT PRIMARY KEY)");
    ConnectionPools pools(limited_to(64 << 10));
    const std::string before = session_id(pools);

    // Read to its end, this result would take minutes; the limit stops it at once.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(refusal(pools, url_,
                      "INSERT INTO " + table + " (id) VALUES (1); SELECT n, REPEAT('x', 100) AS v FROM " +
                          series("100000000")),
              too_large(64 << 10));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_EQ(direct_query(url_, "SELECT COUNT(*) AS n FROM " + table), (Json::parse(R"([{"n": 0}])")));

    // PostgreSQL cancels the statement and keeps the connection; MariaDB's is given up
    // and a new one serves the next call.
    if (postgres()) {
        EXPECT_EQ(pools.counts().open, 1U);
        EXPECT_EQ(session_id(pools), before);
    } else {
        EXPECT_EQ(pools.counts().open, 0U);
        EXPECT_NE(session_id(pools), before);
    }
    EXPECT_EQ(query_sql(pools, url_, "SELECT COUNT(*) AS n FROM " + table), (Json::parse(R"([{"n": 0}])")));
    direct_query(url_, "DROP TABLE " + table);
}

TEST_P(SqlResultLimit, ValuesLongerThanAFirstBufferAreReadWhole) {
    // Long and short values in turn: each read whole, the buffers grown on the way.
    const std::string sql = "SELECT n, REPEAT('ab', CASE WHEN MOD(n, 2) = 0 THEN 3000 * n ELSE 2 END) AS v FROM " +
                            series("5") + " WHERE n <= :top ORDER BY n";
    ConnectionPools pools(limited_to(std::size_t{1} << 20));
    const Json rows = query_sql(pools, url_, sql, Json{{"top", 5}});
    ASSERT_EQ(rows.size(), 5U);
    for (int n = 1; n <= 5; ++n) {
        std::string expected;
        for (int i = 0; i < (n % 2 == 0 ? 3000 * n : 2); ++i) expected += "ab";
        EXPECT_EQ(rows[n - 1], (Json{{"n", n}, {"v", expected}})) << n;
    }
}

TEST_P(SqlResultLimit, AResultTheProcessHasNoRoomForIs503AndItsConnectionServesTheNextCallers) {
    namespace th = vesk_core::threading;
    ConnectionPools pools(limited_to(std::size_t{64} << 20));
    const std::string before = session_id(pools);
    // About 11 MB of rows, well within the answer limit, past a process budget of 4 MiB.
    const std::string large = "SELECT n, REPEAT('x', 100) AS v FROM " + series("100000");
    const auto server = std::make_shared<th::ServerBudget>(std::size_t{4} << 20, 0ms);
    for (int attempt = 0; attempt < 3; ++attempt) {
        const th::CallBudgetScope call(std::make_shared<th::CallBudget>(th::CallLimits{100, std::size_t{256} << 20,
                                                                                        std::size_t{256} << 20, server}));
        const auto start = std::chrono::steady_clock::now();
        EXPECT_THROW(query_sql(pools, url_, large, std::nullopt), vesk_core::ServerBusy) << attempt;
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "the statement was stopped, not read to its end";
    }
    EXPECT_EQ(server->held(), 0U) << "the stopped result's text was given back";

    // Every next caller on the pool's one connection gets its answer: PostgreSQL's was
    // cancelled and read to its end, MariaDB's given up for a new one.
    int answered = 0;
    for (int i = 0; i < 50; ++i) {
        const th::CallBudgetScope call(std::make_shared<th::CallBudget>(th::CallLimits{100, std::size_t{256} << 20,
                                                                                        std::size_t{256} << 20, server}));
        answered += query_sql(pools, url_, "SELECT 1 AS n") == Json::parse(R"([{"n": 1}])") ? 1 : 0;
    }
    EXPECT_EQ(answered, 50);
    EXPECT_EQ(pools.counts().open, 1U);
    if (postgres()) {
        EXPECT_EQ(session_id(pools), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, SqlResultLimit, ::testing::Values(vesk_sql_test::kPostgres, vesk_sql_test::kMysql),
                         [](const auto& info) {
                             return std::string(info.param.dialect == Dialect::postgresql ? "Postgres" : "Mysql");
                         });

}  // namespace
