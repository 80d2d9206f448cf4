#pragma once
// Runs one SQL text on the database a stored URL names.
#include <optional>
#include <string>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/sql/database/connection_pool.hpp"

namespace vesk_server_plugins::sql::service {

// Runs `query` with `variables` bound to its ":name" placeholders (values are always
// bound, never written into the text) on a pooled connection to the database of
// `db_url_string`, as one transaction: committed after success, rolled back on error.
// Answers the list of row objects for a text that returns rows, else
// {"affected_rows": n}.
//
// Throws ValueError "Database URL and query must be provided" for an empty URL or text
// (nothing is opened), database::DatabaseError "Database error: ..." for a failure the
// database layer reports, and ValueError "Query execution error: ..." for any other; the
// caught error is the nested cause.
vesk_core::Json query_sql(database::ConnectionPools& pools, const std::string& db_url_string,
                          const std::string& query, const std::optional<vesk_core::Json>& variables = std::nullopt);

}  // namespace vesk_server_plugins::sql::service
