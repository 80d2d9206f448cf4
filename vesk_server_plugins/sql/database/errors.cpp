#include "vesk_server_plugins/sql/database/errors.hpp"

#include "vesk_server_plugins/sql/database/settings.hpp"

namespace vesk_server_plugins::sql::database {

ResultTooLarge::ResultTooLarge(std::size_t limit_bytes)
    : DatabaseError("Query result too large: its rows pass the limit of " + std::to_string(limit_bytes) +
                    " bytes of JSON set by " + kMaxResultBytesSetting +
                    ". Select fewer rows or columns, for example with WHERE or LIMIT.") {}

}  // namespace vesk_server_plugins::sql::database
