// A database that stops answering never holds a caller past the time-outs.
#include <gtest/gtest.h>

#include <chrono>

#include "silent_postgres.hpp"
#include "vesk_server_plugins/sql/database/errors.hpp"
#include "vesk_server_plugins/sql/service/query.hpp"

namespace {

using namespace std::chrono_literals;
using vesk_server_plugins::sql::database::ConnectionPools;
using vesk_server_plugins::sql::database::DatabaseError;
using vesk_server_plugins::sql::database::SqlSettings;
using vesk_server_plugins::sql::service::query_sql;

SqlSettings short_settings() {
    SqlSettings settings;
    settings.connect_timeout = 2s;  // libpq's smallest
    settings.statement_timeout = 1s;
    settings.client_grace = 1s;
    return settings;
}

// The error text of the call and how long it took.
std::pair<std::string, std::chrono::steady_clock::duration> failure(ConnectionPools& pools, int port) {
    const auto start = std::chrono::steady_clock::now();
    try {
        query_sql(pools, "postgresql://u:p@127.0.0.1:" + std::to_string(port) + "/db", "SELECT 1");
    } catch (const DatabaseError& error) {
        return {error.what(), std::chrono::steady_clock::now() - start};
    }
    return {"answered", std::chrono::steady_clock::now() - start};
}

TEST(SqlTimeOuts, AServerThatNeverLogsInHitsTheConnectTimeOut) {
    vesk_sql_test::SilentPostgres server(false);
    ConnectionPools pools(short_settings());
    const auto [error, took] = failure(pools, server.port());
    EXPECT_EQ(error.rfind("Database error: ", 0), 0U) << error;
    EXPECT_LT(took, 5s);
    EXPECT_EQ(pools.counts().open, 0U);
}

TEST(SqlTimeOuts, AServerThatStopsAnsweringHitsTheClientDeadline) {
    vesk_sql_test::SilentPostgres server(true);
    ConnectionPools pools(short_settings());
    const auto [error, took] = failure(pools, server.port());
    EXPECT_EQ(error, "Database error: The database did not answer within 2 seconds");
    EXPECT_GE(took, 2s);
    EXPECT_LT(took, 4s);
    // The hung connection is given up, not kept for the next caller.
    EXPECT_EQ(pools.counts().open, 0U);
}

}  // namespace
