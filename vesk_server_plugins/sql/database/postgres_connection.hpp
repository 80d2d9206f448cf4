#pragma once
// A PostgreSQL connection over libpq.
//
// Every text runs as one implicit transaction: a single statement with bound parameters
// through the extended protocol, or a parameterless text of one or more statements
// through the simple protocol, either way committed by the server when all of it
// succeeds and rolled back when any part fails; a transaction the text leaves open is
// committed after success and rolled back after a failure. The session is set up with
// statement_timeout, DateStyle ISO, IntervalStyle iso_8601 and bytea_output hex, and put
// back to that state (DISCARD ALL) after a text that may have changed it.
#include <memory>

#include "vesk_server_plugins/sql/database/connection.hpp"

namespace vesk_server_plugins::sql::database {

std::unique_ptr<Connection> open_postgres_connection(const ConnectionTarget& target, const SqlSettings& settings);

}  // namespace vesk_server_plugins::sql::database
