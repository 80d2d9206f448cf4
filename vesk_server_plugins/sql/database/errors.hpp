#pragma once
// The errors of the SQL plug-in's database layer. DatabaseError is the base kind every
// failure of a database call is reported with; StatementError marks what the caller
// must fix, the next two tell a registration why its test connection failed, and
// ResultTooLarge refuses an answer past the limit.
#include <cstddef>
#include <stdexcept>
#include <string>

namespace vesk_server_plugins::sql::database {

class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The database (or this layer, before sending anything) refused the caller's statement:
// its syntax, a missing table, a broken constraint, a placeholder without a value, a NUL
// character. The text is the database's own message.
class StatementError : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

// The database could not be reached, refused the login, dropped the connection or did
// not answer in time.
class OperationalError : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

// Every connection a pool may open to the database stayed busy with other calls for the
// connect time-out: nothing failed, and the same call may pass shortly.
class PoolBusy : public OperationalError {
public:
    using OperationalError::OperationalError;
};

// The client library or the wire protocol failed (out of memory, protocol out of step).
class InterfaceError : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

// The rows of one result passed SqlSettings::max_result_bytes. None of them is kept, the
// rest of the result was discarded, and what the text changed is rolled back (a
// statement the server had finished before it was stopped may stay committed). The
// caller's to narrow; the text names the limit and the setting that raises it.
class ResultTooLarge : public DatabaseError {
public:
    explicit ResultTooLarge(std::size_t limit_bytes);
};

}  // namespace vesk_server_plugins::sql::database
