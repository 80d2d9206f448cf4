// One large value on the real PostgreSQL and MariaDB servers: charged as the client reads
// it, refused by the answer limit or the process's budget before it is read whole, written
// straight from the client's copy into the answer's text when it is answered, and the
// connection whose buffers it grew given up.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "sql_servers.hpp"
#include "support/peak_resident.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_core/helpers/json_text_write.hpp"
#include "vesk_core/memory/memory.hpp"
#include "vesk_core/threading/call_budget.hpp"
#include "vesk_core/threading/server_budget.hpp"
#include "vesk_server_plugins/sql/service/query.hpp"

namespace {

using namespace std::chrono_literals;
using vesk_core::Json;
using vesk_server_plugins::sql::database::ConnectionPools;
using vesk_server_plugins::sql::database::Dialect;
using vesk_server_plugins::sql::service::query_sql;
using vesk_server_plugins::sql::service::run_sql;
using vesk_sql_test::SqlServer;
namespace th = vesk_core::threading;

// MariaDB builds no value longer than its max_allowed_packet (16 MiB by default).
constexpr std::size_t kValueBytes = 12'000'000;

using vesk_sql_test::limited_to;
using vesk_sql_test::too_large;

// A call of its own under a process budget of `server_bytes`.
std::shared_ptr<th::CallBudget> call_under(const std::shared_ptr<th::ServerBudget>& server) {
    return std::make_shared<th::CallBudget>(th::CallLimits{100, std::size_t{256} << 20, std::size_t{256} << 20, server});
}

// The one value's query: written out (PostgreSQL's simple protocol, MariaDB's text one) or
// with bound values (PostgreSQL's extended protocol, MariaDB's prepared statements).
struct ValueQuery {
    std::string sql;
    std::optional<Json> variables;
};

class SqlLargeValues : public ::testing::TestWithParam<SqlServer> {
protected:
    void SetUp() override {
        VESK_REQUIRE_SQL_SERVER(GetParam().variable, url_);
        if (!vesk_core::memory::thread_heap_bytes()) GTEST_SKIP() << "the allocator keeps no count per thread";
        if (!vesk_test::reset_peak_resident()) GTEST_SKIP() << "the peak resident size cannot be reset";
    }

    bool postgres() const { return GetParam().dialect == Dialect::postgresql; }

    std::vector<ValueQuery> value_queries(const std::string& unit, std::size_t times) const {
        return {{"SELECT REPEAT(" + std::string(postgres() ? "E'" : "'") + unit + "', " + std::to_string(times) + ") AS v",
                 std::nullopt},
                {"SELECT REPEAT(:unit, :times) AS v", Json{{"unit", unit}, {"times", times}}}};
    }

    // What running `run` added to the resident size at its peak.
    template <class Run>
    static std::size_t peak_growth(Run&& run) {
        vesk_test::reset_peak_resident();
        const std::size_t before = vesk_test::resident_bytes();
        run();
        const std::size_t peak = vesk_test::peak_resident_bytes();
        return peak > before ? peak - before : 0;
    }

    // A first call, so that what the first connection of a process sets up is not counted.
    void warm_up(ConnectionPools& pools) { query_sql(pools, url_, "SELECT 1 AS n"); }

    void expect_next_caller_served(ConnectionPools& pools, const std::shared_ptr<th::ServerBudget>& server) {
        const th::CallBudgetScope call(call_under(server));
        EXPECT_EQ(query_sql(pools, url_, "SELECT 1 AS n"), Json::parse(R"([{"n": 1}])"));
        EXPECT_EQ(pools.counts().open, 1U);
    }

    std::string url_;
};

TEST_P(SqlLargeValues, AValuePastTheLimitIsRefusedByItBeforeItIsReadWhole) {
    // A process budget smaller than the value would refuse it with 503 had it been read first.
    const std::size_t limit = std::size_t{1} << 20;
    const auto server = std::make_shared<th::ServerBudget>(std::size_t{4} << 20, 0ms);
    ConnectionPools pools(limited_to(limit));
    warm_up(pools);
    for (const ValueQuery& query : value_queries("x", kValueBytes)) {
        SCOPED_TRACE(query.sql);
        std::string refusal;
        const std::size_t grown = peak_growth([&] {
            const th::CallBudgetScope call(call_under(server));
            try {
                run_sql(pools, url_, query.sql, query.variables);
            } catch (const vesk_core::ValueError& error) {
                refusal = error.what();
            }
        });
        EXPECT_EQ(refusal, too_large(limit));
        EXPECT_LT(grown, kValueBytes / 2) << "the value was not read whole";
        EXPECT_EQ(server->held(), 0U);
        expect_next_caller_served(pools, server);
    }
}

TEST_P(SqlLargeValues, AValueTheProcessHasNoRoomForIs503AndTheNextCallerIsServed) {
    const auto server = std::make_shared<th::ServerBudget>(std::size_t{4} << 20, 0ms);
    ConnectionPools pools(limited_to(std::size_t{64} << 20));
    warm_up(pools);
    for (const ValueQuery& query : value_queries("x", kValueBytes)) {
        SCOPED_TRACE(query.sql);
        const auto start = std::chrono::steady_clock::now();
        const std::size_t grown = peak_growth([&] {
            const th::CallBudgetScope call(call_under(server));
            EXPECT_THROW(run_sql(pools, url_, query.sql, query.variables), vesk_core::ServerBusy);
        });
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
        // libpq shows the value's length as it begins to arrive; MariaDB's client reads a row
        // whole (within the answer limit, its packet limit) before handing it over.
        if (postgres()) {
            EXPECT_LT(grown, kValueBytes / 2) << "the value was not read whole";
        }
        EXPECT_EQ(server->held(), 0U);
        expect_next_caller_served(pools, server);
    }
}

TEST_P(SqlLargeValues, AnAnsweredValueIsCopiedOnlyIntoTheAnswersTextAndItsConnectionIsNotPooled) {
    // Plain text, and text whose JSON form escapes: both written as their JSON string is.
    const struct {
        std::string unit;        // as SQL writes it in a literal
        std::string value_unit;  // the text it stands for
    } cases[] = {{"x", "x"}, {"a\"b\\\\c\\n\xc3\xa9", "a\"b\\c\n\xc3\xa9"}};
    const auto server = std::make_shared<th::ServerBudget>(std::size_t{256} << 20, 0ms);
    ConnectionPools pools(limited_to(std::size_t{64} << 20));
    warm_up(pools);
    for (const auto& c : cases) {
        const std::size_t times = kValueBytes / c.value_unit.size();
        std::string value;
        value.reserve(times * c.value_unit.size());
        for (std::size_t i = 0; i < times; ++i) value += c.value_unit;
        const std::string expected = vesk_core::helpers::json_text(Json::array({Json{{"v", value}}}));
        const std::size_t raw_bytes = value.size();
        value = std::string();
        for (ValueQuery query : value_queries(c.unit, times)) {
            SCOPED_TRACE(query.sql);
            if (query.variables) (*query.variables)["unit"] = c.value_unit;
            std::string text;
            const std::size_t grown = peak_growth([&] {
                const th::CallBudgetScope call(call_under(server));
                text = run_sql(pools, url_, query.sql, query.variables).rows_text;
            });
            EXPECT_TRUE(text == expected) << text.size() << " bytes, not " << expected.size();
            // The client's copies (its read buffer, and libpq's result or MariaDB's bound buffer)
            // and the answer's text, each once, with the sanitizer's shadow of them (1/8):
            // never a copy of the value in between, nor the text grown past its room.
            EXPECT_LT(grown, (2 * raw_bytes + expected.size()) * 9 / 8 + (std::size_t{2} << 20));
            EXPECT_EQ(server->held(), 0U);
            EXPECT_EQ(pools.counts().open, 0U) << "the connection whose buffers grew was closed";
            text = std::string();
            expect_next_caller_served(pools, server);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, SqlLargeValues, ::testing::Values(vesk_sql_test::kPostgres, vesk_sql_test::kMysql),
                         [](const auto& info) {
                             return std::string(info.param.dialect == Dialect::postgresql ? "Postgres" : "Mysql");
                         });

}  // namespace
