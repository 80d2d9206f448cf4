#pragma once
// The real database servers the SQL tests run against (started by scripts/test) and
// small helpers to look at them independently of the code under test.
#include <cstddef>
#include <cstdlib>
#include <string>

#include "support/services_env.hpp"

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/sql/database/connection.hpp"

namespace vesk_sql_test {

struct SqlServer {
    const char* variable;  // VESK_TEST_POSTGRES_URL or VESK_TEST_MYSQL_URL
    vesk_server_plugins::sql::database::Dialect dialect;
};

inline const SqlServer kPostgres{"VESK_TEST_POSTGRES_URL", vesk_server_plugins::sql::database::Dialect::postgresql};
inline const SqlServer kMysql{"VESK_TEST_MYSQL_URL", vesk_server_plugins::sql::database::Dialect::mysql};

// Runs SQL on a connection of its own (not pooled); returns the rows or the count.
vesk_core::Json direct_query(const std::string& url, const std::string& sql);

// A table name no other test process uses.
std::string unique_table(const std::string& stem);

// The URL with its port replaced by one nothing listens on.
std::string url_with_closed_port(const std::string& url);

// The URL with another password.
std::string url_with_password(const std::string& url, const std::string& password);

// Settings of a pool of one connection (every call reuses it while it stays fit) with
// short time-outs and the answer limit `max_result_bytes`.
vesk_server_plugins::sql::database::SqlSettings limited_to(std::size_t max_result_bytes);

// The answer limit's refusal.
std::string too_large(std::size_t limit);

}  // namespace vesk_sql_test

// VESK_REQUIRE_SERVICE for a variable name known only at run time (a test parameter).
#define VESK_REQUIRE_SQL_SERVER(variable, out)                                           \
    do {                                                                                  \
        auto vesk_sql_url_ = ::vesk_test::service_url(variable);                          \
        if (!vesk_sql_url_) {                                                             \
            if (std::getenv("VESK_TEST_REQUIRE_SERVICES")) FAIL() << (variable) << " unset"; \
            GTEST_SKIP() << (variable) << " is not set";                                  \
        }                                                                                 \
        out = *vesk_sql_url_;                                                             \
    } while (0)
