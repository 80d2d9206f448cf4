#pragma once
// Runs one SQL text on the database a stored URL names.
#include <cstddef>
#include <optional>
#include <string>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/sql/database/connection_pool.hpp"

namespace vesk_server_plugins::sql::service {

// Runs `query` with `variables` bound to its ":name" placeholders (values are always
// bound, never written into the text) on a pooled connection to the database of
// `db_url_string`, as one transaction: committed after success, rolled back on error.
// Answers the rows of a text that returns rows as the compact JSON text of their list, in
// the answer's form (database::RowText), else the row count.
//
// Throws ValueError "Database URL and query must be provided" for an empty URL or text
// (nothing is opened); ValueError "Query result too large: ..." naming the limit and
// VESK_SQL_MAX_RESULT_BYTES when the rows of a result pass SqlSettings::max_result_bytes
// (answered 400 like every query the caller must change; nothing of the result is kept);
// ValueError "Database error: ..." with the database's message for
// a statement the database refused (the caller's to fix: answered 400);
// database::DatabaseError "Database error: ..." for any other failure the database layer
// reports (an unreachable or failing server, a busy pool: answered 500); and ValueError
// "Query execution error: ..." for any other. The caught error is the nested cause. No
// text holds the database password, even where the database echoed it, and the
// database's part of a text is cut to the relayed length (redaction::relayed_outside_text).
database::QueryResult run_sql(database::ConnectionPools& pools, const std::string& db_url_string,
                              const std::string& query, const std::optional<vesk_core::Json>& variables = std::nullopt);

// The same as JSON: the list of row objects, or {"affected_rows": n}; `rows_text_bytes`,
// when given, receives the size of the rows' text as counted against the answer limit
// (0 for a count).
vesk_core::Json query_sql(database::ConnectionPools& pools, const std::string& db_url_string,
                          const std::string& query, const std::optional<vesk_core::Json>& variables = std::nullopt,
                          std::size_t* rows_text_bytes = nullptr);

}  // namespace vesk_server_plugins::sql::service
