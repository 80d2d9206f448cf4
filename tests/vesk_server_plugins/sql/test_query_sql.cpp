// query_sql against the real PostgreSQL and MariaDB servers.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "sql_servers.hpp"
#include "support/services_env.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_server_plugins/sql/database/errors.hpp"
#include "vesk_server_plugins/sql/service/query.hpp"
#include "vesk_server_plugins/sql/url_split.hpp"

namespace {

using vesk_core::Json;
using vesk_server_plugins::sql::database::ConnectionPools;
using vesk_server_plugins::sql::database::DatabaseError;
using vesk_server_plugins::sql::database::Dialect;
using vesk_server_plugins::sql::database::SqlSettings;
using vesk_server_plugins::sql::service::query_sql;
using vesk_sql_test::direct_query;
using vesk_sql_test::SqlServer;

constexpr const char* kWrongPassword = "not-the-password-h2";

SqlSettings quick_settings() {
    SqlSettings settings;
    settings.connect_timeout = std::chrono::seconds(3);
    settings.statement_timeout = std::chrono::seconds(1);
    settings.client_grace = std::chrono::seconds(2);
    return settings;
}

class QuerySql : public ::testing::TestWithParam<SqlServer> {
protected:
    void SetUp() override {
        VESK_REQUIRE_SQL_SERVER(GetParam().variable, url_);
        table_ = vesk_sql_test::unique_table("q");
        direct_query(url_, "CREATE TABLE " + table_ + " (id INT PRIMARY KEY, name VARCHAR(200))");
    }
    void TearDown() override {
        if (!table_.empty()) direct_query(url_, "DROP TABLE IF EXISTS " + table_);
    }

    bool postgres() const { return GetParam().dialect == Dialect::postgresql; }

    Json run(const std::string& sql, std::optional<Json> variables = std::nullopt) {
        return query_sql(pools_, url_, sql, variables);
    }

    // The "Database error: ..." text of a call that failed on the server's side (5xx).
    std::string database_error(const std::string& sql, std::optional<Json> variables = std::nullopt) {
        try {
            run(sql, std::move(variables));
        } catch (const DatabaseError& error) {
            return error.what();
        }
        ADD_FAILURE() << "no database error for " << sql;
        return "";
    }

    // The "Database error: ..." text of a statement the database refused: bad input (400).
    std::string refusal(const std::string& sql, std::optional<Json> variables = std::nullopt) {
        try {
            run(sql, std::move(variables));
        } catch (const vesk_core::ValueError& error) {
            return error.what();
        } catch (const std::exception& error) {
            ADD_FAILURE() << "not a refusal for " << sql << ": " << error.what();
            return "";
        }
        ADD_FAILURE() << "no refusal for " << sql;
        return "";
    }

    Json row_count() { return direct_query(url_, "SELECT COUNT(*) AS n FROM " + table_)[0]["n"]; }

    std::string url_;
    std::string table_;
    ConnectionPools pools_{quick_settings()};
};

TEST_P(QuerySql, AnswersRowsOrTheAffectedCount) {
    EXPECT_EQ(run("INSERT INTO " + table_ + " (id, name) VALUES (1, 'a'), (2, 'b'), (3, 'c')"),
              (Json{{"affected_rows", 3}}));
    EXPECT_EQ(run("SELECT id, name AS label FROM " + table_ + " WHERE id < :max ORDER BY id DESC", Json{{"max", 3}}),
              (Json::parse(R"([{"id": 2, "label": "b"}, {"id": 1, "label": "a"}])")));
    EXPECT_EQ(run("SELECT * FROM " + table_ + " WHERE id > 100"), Json::array());
    EXPECT_EQ(run("UPDATE " + table_ + " SET name = 'z' WHERE id >= :low", Json{{"low", 2}}),
              (Json{{"affected_rows", 2}}));
    EXPECT_EQ(run("DELETE FROM " + table_ + " WHERE id = 1"), (Json{{"affected_rows", 1}}));
    // A data change with a returning clause answers its rows, not a count.
    EXPECT_EQ(run("INSERT INTO " + table_ + " (id, name) VALUES (:id, :name) RETURNING id, name",
                  Json{{"id", 7}, {"name", "g"}}),
              (Json::parse(R"([{"id": 7, "name": "g"}])")));
    // Several statements without placeholders: the last result that returns rows.
    EXPECT_EQ(run("UPDATE " + table_ + " SET name = 'y' WHERE id = 7; SELECT name FROM " + table_ + " WHERE id = 7"),
              (Json::parse(R"([{"name": "y"}])")));
}

TEST_P(QuerySql, CommitsAfterSuccessAndRollsBackOnError) {
    run("INSERT INTO " + table_ + " (id, name) VALUES (:id, 'kept')", Json{{"id", 1}});
    EXPECT_EQ(direct_query(url_, "SELECT name FROM " + table_), (Json::parse(R"([{"name": "kept"}])")));

    // The first statement succeeds, the second fails: neither change survives.
    const std::string error = refusal("INSERT INTO " + table_ + " (id, name) VALUES (2, 'lost'); " +
                                             "INSERT INTO " + table_ + " (id, name) VALUES (1, 'duplicate')");
    EXPECT_EQ(error.rfind("Database error: ", 0), 0U) << error;
    EXPECT_EQ(direct_query(url_, "SELECT COUNT(*) AS n FROM " + table_), (Json::parse(R"([{"n": 1}])")));

    // A transaction the text opens itself is committed too.
    run("BEGIN; INSERT INTO " + table_ + " (id, name) VALUES (3, 'own')");
    EXPECT_EQ(direct_query(url_, "SELECT name FROM " + table_ + " WHERE id = 3"), (Json::parse(R"([{"name": "own"}])")));
}

TEST_P(QuerySql, ValuesAreBoundNeverWrittenIntoTheText) {
    const std::string hostile = "x'); DROP TABLE " + table_ + "; -- \\' \" :name";
    run("INSERT INTO " + table_ + " (id, name) VALUES (:id, :name)", Json{{"id", 1}, {"name", hostile}});
    EXPECT_EQ(run("SELECT name, ':name' AS literal FROM " + table_ + " WHERE name = :name", Json{{"name", hostile}}),
              (Json{{{"name", hostile}, {"literal", ":name"}}}));
    EXPECT_EQ(direct_query(url_, "SELECT COUNT(*) AS n FROM " + table_), (Json::parse(R"([{"n": 1}])")));
}

// Texts are written from the client's copy a row at a time: every row has its own, an empty
// text is not a missing one, and escapes and other scripts are written as the JSON form
// writes them; through the plain and the bound road alike.
TEST_P(QuerySql, EveryRowHoldsItsOwnTexts) {
    const std::vector<Json> names = {"a", nullptr, "", "say \"hi\" \\ /", "tab\there\nline\x01",
                                     "caf\xc3\xa9 \xe2\x82\xac", nullptr, "last"};
    Json expected = Json::array();
    for (std::size_t id = 0; id < names.size(); ++id) {
        run("INSERT INTO " + table_ + " (id, name) VALUES (:id, :name)", Json{{"id", id}, {"name", names[id]}});
        expected.push_back(Json{{"id", id}, {"name", names[id]}});
    }
    EXPECT_EQ(run("SELECT id, name FROM " + table_ + " ORDER BY id"), expected);
    EXPECT_EQ(run("SELECT id, name FROM " + table_ + " WHERE id >= :low ORDER BY id", Json{{"low", 0}}), expected);
}

TEST_P(QuerySql, ListsBindAsCollections) {
    run("INSERT INTO " + table_ + " (id) VALUES (1), (2), (3)");
    const std::string sql = postgres() ? "SELECT id FROM " + table_ + " WHERE id = ANY(:ids) ORDER BY id"
                                       : "SELECT id FROM " + table_ + " WHERE id IN :ids ORDER BY id";
    EXPECT_EQ(run(sql, Json{{"ids", {1, 3}}}), (Json::parse(R"([{"id": 1}, {"id": 3}])")));
    EXPECT_EQ(run(sql, Json{{"ids", Json::array()}}), Json::array());
}

TEST_P(QuerySql, PlaceholdersNeedValues) {
    const std::string missing = "Database error: A value is required for bind parameter 'x'";
    EXPECT_EQ(refusal("SELECT :x AS v"), missing);
    EXPECT_EQ(refusal("SELECT :x AS v", Json::object()), missing);
    EXPECT_EQ(refusal("SELECT :x AS v, :y AS w", Json{{"y", 1}}), missing);
    // Values the text does not use are passed along and ignored; no values, no binding.
    EXPECT_EQ(run("SELECT 1 AS v", Json{{"unused", 5}}), (Json::parse(R"([{"v": 1}])")));
    EXPECT_EQ(run("SELECT 1 AS v", Json::object()), (Json::parse(R"([{"v": 1}])")));
}

TEST_P(QuerySql, RefusedStatementsAreTheCallersToFix) {
    run("INSERT INTO " + table_ + " (id, name) VALUES (1, 'a')");
    // Each answer carries the database's own words, which name what to fix.
    const struct {
        std::string sql;
        std::optional<Json> variables;
        std::string named;
    } cases[] = {
        {"SELEC 1", std::nullopt, "SELEC"},
        {"SELECT * FROM no_such_table_h2", std::nullopt, "no_such_table_h2"},
        {"INSERT INTO " + table_ + " (id, name) VALUES (1, 'again')", std::nullopt, "uplicate"},
        {"INSERT INTO " + table_ + " (id, name) VALUES (:id, 'again')", Json{{"id", 1}}, "uplicate"},
        {"SELECT :missing AS v", Json{{"other", 1}}, "'missing'"},
    };
    for (const auto& c : cases) {
        const std::string error = refusal(c.sql, c.variables);
        EXPECT_EQ(error.rfind("Database error: ", 0), 0U) << c.sql << ": " << error;
        EXPECT_NE(error.find(c.named), std::string::npos) << c.sql << ": " << error;
    }
    EXPECT_EQ(row_count(), 1);
    // The connection that saw the refusals serves the next call.
    EXPECT_EQ(run("SELECT 3 AS v"), (Json::parse(R"([{"v": 3}])")));
}

TEST_P(QuerySql, AnswersNeverHoldTheDatabasePassword) {
    const std::string password = *vesk_server_plugins::sql::split_url(url_).password;
    ASSERT_FALSE(password.empty());
    // The database echoes the name the statement used, here the password itself.
    const std::string quoted = postgres() ? "\"" + password + "\"" : "`" + password + "`";
    const std::string error = refusal("SELECT * FROM " + quoted);
    EXPECT_EQ(error.find(password), std::string::npos) << error;
    EXPECT_NE(error.find("********"), std::string::npos) << error;
}

TEST_P(QuerySql, ALongDatabaseMessageIsCutToTheRelayedLength) {
    if (postgres()) {
        // PostgreSQL relays a raised message of any length.
        EXPECT_EQ(refusal("DO $$ BEGIN RAISE EXCEPTION '%', repeat('x', 5000); END $$"),
                  "Database error: " + std::string(1000, 'x') + " [cut]");
    } else {
        // MariaDB bounds a signalled message at 128 characters: it passes whole.
        EXPECT_EQ(refusal("SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = '" + std::string(128, 'y') + "'"),
                  "Database error: " + std::string(128, 'y'));
    }
}

TEST_P(QuerySql, ANulCharacterNeverCutsTheStatement) {
    run("INSERT INTO " + table_ + " (id, name) VALUES (1, 'a'), (2, 'b')");
    using namespace std::string_literals;
    const std::string nul_text = "Database error: The query holds a NUL character (\\u0000), which SQL text cannot contain";
    // Cut at the NUL, this would delete every row.
    EXPECT_EQ(refusal("DELETE FROM " + table_ + "\0 WHERE id = 2"s), nul_text);
    EXPECT_EQ(refusal("DELETE FROM " + table_ + " WHERE id = :id\0 AND false"s, Json{{"id", 2}}), nul_text);
    EXPECT_EQ(row_count(), 2);

    const std::string value = "a\0b"s;
    if (postgres()) {
        // PostgreSQL text cannot hold a NUL at all: refused, nothing stored.
        const std::string nul_value = "Database error: The value of bind parameter 'name' holds a NUL character "
                                      "(\\u0000), which PostgreSQL text cannot store";
        EXPECT_EQ(refusal("INSERT INTO " + table_ + " (id, name) VALUES (3, :name)", Json{{"name", value}}), nul_value);
        EXPECT_EQ(refusal("SELECT id FROM " + table_ + " WHERE name = ANY(:name)", Json{{"name", {"a", value}}}),
                  nul_value);
        EXPECT_EQ(row_count(), 2);
    } else {
        // MariaDB strings hold it: bound by length, stored and read back whole.
        run("INSERT INTO " + table_ + " (id, name) VALUES (3, :name)", Json{{"name", value}});
        EXPECT_EQ(run("SELECT name, LENGTH(name) AS n FROM " + table_ + " WHERE name = :name", Json{{"name", value}}),
                  (Json{{{"name", value}, {"n", 3}}}));
        EXPECT_EQ(run("SELECT name FROM " + table_ + " WHERE id = 3"), (Json{{{"name", value}}}));
    }
}

TEST_P(QuerySql, RefusesEmptyInputWithoutConnecting) {
    ConnectionPools pools(quick_settings());
    for (const auto& [url, sql] : {std::pair<std::string, std::string>{"", "SELECT 1"}, {url_, ""}}) {
        try {
            query_sql(pools, url, sql);
            ADD_FAILURE() << "accepted";
        } catch (const vesk_core::ValueError& error) {
            EXPECT_STREQ(error.what(), "Database URL and query must be provided");
        }
    }
    EXPECT_EQ(pools.counts().pools, 0U);
}

TEST_P(QuerySql, ConnectionFailuresLeaveNothingOpen) {
    ConnectionPools pools(quick_settings());
    for (const std::string& url :
         {vesk_sql_test::url_with_closed_port(url_), vesk_sql_test::url_with_password(url_, kWrongPassword)}) {
        try {
            query_sql(pools, url, "SELECT 1");
            ADD_FAILURE() << "connected to " << url;
        } catch (const DatabaseError& error) {
            const std::string message = error.what();
            EXPECT_EQ(message.rfind("Database error: ", 0), 0U) << message;
            EXPECT_EQ(message.find(kWrongPassword), std::string::npos) << message;
        }
        EXPECT_EQ(pools.counts().open, 0U);
    }
}

TEST_P(QuerySql, StatementTimeOutEndsASlowQuery) {
    const auto start = std::chrono::steady_clock::now();
    const std::string error = database_error(postgres() ? "SELECT pg_sleep(5)" : "SELECT SLEEP(5) AS s");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    EXPECT_EQ(error.rfind("Database error: ", 0), 0U) << error;
    // The connection stays fit for the next caller.
    EXPECT_EQ(run("SELECT 2 AS v"), (Json::parse(R"([{"v": 2}])")));
}

TEST_P(QuerySql, SessionChangesDoNotReachTheNextCaller) {
    SqlSettings one = quick_settings();
    one.pool_size = 1;  // every call below reuses the same connection
    ConnectionPools pools(one);
    if (postgres()) {
        query_sql(pools, url_, "SET application_name = 'changed'");
        EXPECT_NE(query_sql(pools, url_, "SHOW application_name"), (Json::parse(R"([{"application_name": "changed"}])")));
        query_sql(pools, url_, "CREATE TEMP TABLE scratch (a int)");
    } else {
        query_sql(pools, url_, "SET @marker = 5");
        EXPECT_EQ(query_sql(pools, url_, "SELECT @marker AS m"), (Json::parse(R"([{"m": null}])")));
        query_sql(pools, url_, "CREATE TEMPORARY TABLE scratch (a int)");
    }
    EXPECT_THROW(query_sql(pools, url_, "SELECT * FROM scratch"), vesk_core::ValueError);
    EXPECT_EQ(pools.counts().open, 1U);
}

TEST_P(QuerySql, AConnectionTheServerEndedIsNotReused) {
    SqlSettings one = quick_settings();
    one.pool_size = 1;
    ConnectionPools pools(one);
    const std::string id_sql = postgres() ? "SELECT pg_backend_pid() AS id" : "SELECT CONNECTION_ID() AS id";
    const Json first = query_sql(pools, url_, id_sql)[0]["id"];
    direct_query(url_, postgres() ? "SELECT pg_terminate_backend(" + first.dump() + ")" : "KILL " + first.dump());
    // Give the server a moment to close the socket.
    for (int i = 0; i < 50 && !direct_query(url_, postgres() ? "SELECT 1 FROM pg_stat_activity WHERE pid = " + first.dump()
                                                             : "SELECT 1 FROM information_schema.processlist WHERE id = " + first.dump())
                                   .empty();
         ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const Json second = query_sql(pools, url_, id_sql)[0]["id"];
    EXPECT_NE(first, second);
}

// Every connection busy past the connect time-out is a busy server, not a failure: 503
// with Retry-After (ServerBusy), and the waiting call held no CPU place meanwhile.
TEST_P(QuerySql, ABusyPoolAnswersServerBusy) {
    SqlSettings one = quick_settings();
    one.pool_size = 1;
    one.connect_timeout = std::chrono::seconds(1);
    one.statement_timeout = std::chrono::seconds(4);
    ConnectionPools pools(one);
    std::thread holder([&] { query_sql(pools, url_, postgres() ? "SELECT pg_sleep(2.5)" : "SELECT SLEEP(2.5) AS s"); });
    while (pools.counts().open == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    try {
        query_sql(pools, url_, "SELECT 1 AS one");
        ADD_FAILURE() << "the second call found a connection";
    } catch (const vesk_core::ServerBusy& busy) {
        EXPECT_EQ(busy.status_code(), 503);
        EXPECT_EQ(busy.retry_after_seconds(), 1U);
        EXPECT_STREQ(busy.what(),
                     "Database error: Timed out waiting for a database connection: all 1 connections to this "
                     "database are busy; try again in 1 s, or raise VESK_SQL_POOL_SIZE if the database allows "
                     "more connections");
    }
    holder.join();
    EXPECT_EQ(query_sql(pools, url_, "SELECT 1 AS one"), (Json::parse(R"([{"one": 1}])")));
}

INSTANTIATE_TEST_SUITE_P(Servers, QuerySql, ::testing::Values(vesk_sql_test::kPostgres, vesk_sql_test::kMysql),
                         [](const auto& info) {
                             return std::string(info.param.dialect == Dialect::postgresql ? "Postgres" : "Mysql");
                         });

}  // namespace
