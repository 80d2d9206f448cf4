#pragma once
// One open database connection, used by one caller at a time.
#include <cstddef>
#include <memory>
#include <string>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/sql/database/dialect.hpp"
#include "vesk_server_plugins/sql/database/settings.hpp"
#include "vesk_server_plugins/sql/database/statement.hpp"

namespace vesk_server_plugins::sql::database {

struct QueryResult {
    bool returns_rows = false;
    // The compact JSON text of the list of rows: one object per row, column name to value
    // (value_forms.hpp), in column order, in the answer's form (RowText in
    // connection_support.hpp); empty for a count.
    std::string rows_text;
    long long affected_rows = 0;
};

class Connection {
public:
    virtual ~Connection() = default;

    // Runs the text as one transaction: committed when every statement of it succeeded
    // and its result was read, rolled back otherwise. `variables` (an object, or null for
    // none) gives the value of each placeholder; a placeholder without one throws
    // StatementError "A value is required for bind parameter 'name'" before anything is
    // sent. A text of several statements (allowed without placeholders) answers the last
    // result that returns rows, or else the row count of its last statement.
    // Rows are read from the server as they come; a result whose rows pass the answer
    // limit throws ResultTooLarge, its rows dropped and the rest of it discarded unread
    // where the server lets it be (the connection stays usable or is given up). A result
    // whose text the call's or the process's budget refuses to hold is stopped the same
    // way, and that refusal (OutsideAnswerError, ServerBusy) is thrown: the connection
    // never goes back to its pool with a result unread. What the client library holds is
    // charged as it reads (ClientReadCharge), so one large value is refused, by the limit
    // first, as it begins to arrive; a connection whose client buffers it grew is given up
    // after the call (usable() false) rather than kept with them.
    // What the server refuses throws StatementError; an unreachable, failing or slow
    // server OperationalError; a failing client library InterfaceError.
    virtual QueryResult run(const ParsedStatement& statement, const vesk_core::Json* variables) = 0;

    // False once a failure left the connection unfit for another statement.
    virtual bool usable() const = 0;

    // For a connection that sat idle: whether the server still holds it open, judged
    // without a round trip (a closed or broken socket, or unsolicited data, means no).
    virtual bool still_open() = 0;
};

// Opens a connection of the target's dialect, bounded by the connect time-out, with the
// statement time-out in force. Throws OperationalError when the server cannot be reached
// or refuses the login, DatabaseError for options it cannot use.
std::unique_ptr<Connection> open_connection(const ConnectionTarget& target, const SqlSettings& settings);

}  // namespace vesk_server_plugins::sql::database
