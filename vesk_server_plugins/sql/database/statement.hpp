#pragma once
// Reading the ":name" placeholders of a SQL text, so that values are always bound as
// parameters and never written into the text.
//
// A placeholder is ":" followed by a name (a letter, "_" or a non-ASCII character, then
// letters, digits, "_" or non-ASCII characters), where the ":" is not preceded by a
// name character or another ":". Nothing inside string literals, quoted identifiers,
// dollar-quoted bodies (PostgreSQL) or comments is a placeholder, "::" casts stay as
// written, and "\:" writes a literal ":".
#include <string>
#include <string_view>
#include <vector>

#include "vesk_server_plugins/sql/database/dialect.hpp"

namespace vesk_server_plugins::sql::database {

struct ParsedStatement {
    // The text around the placeholders: pieces.size() == names.size() + 1.
    std::vector<std::string> pieces;
    // The placeholder names in the order they appear (repeats kept).
    std::vector<std::string> names;
    // Whether every statement of the text is a query, a data change or transaction
    // control, none of which leave state behind on the connection for the next caller.
    bool leaves_no_session_state = true;
};

// Throws StatementError for a text holding a NUL character: PostgreSQL reads the text as
// a C string and would run only what comes before it, so neither dialect takes one.
ParsedStatement parse_statement(std::string_view sql, Dialect dialect);

}  // namespace vesk_server_plugins::sql::database
