#pragma once
// A MySQL/MariaDB connection over the MariaDB client library.
//
// Values are bound through prepared statements (the binary protocol); a text without
// placeholders goes as it is and may hold several statements. A JSON list given for a
// placeholder binds as a parenthesised list of its elements, so "IN :ids" works (an
// empty list as "(NULL)", which matches nothing). autocommit is off: every text is
// committed after success and rolled back after a failure. LOCAL INFILE is off; the
// server's own statement time-out (max_statement_time on MariaDB, max_execution_time
// on MySQL) and the client's read time-out bound each query, and a connection is reset
// (mysql_reset_connection) after a text that may have changed its session.
#include <memory>

#include "vesk_server_plugins/sql/database/connection.hpp"

namespace vesk_server_plugins::sql::database {

std::unique_ptr<Connection> open_mysql_connection(const ConnectionTarget& target, const SqlSettings& settings);

}  // namespace vesk_server_plugins::sql::database
