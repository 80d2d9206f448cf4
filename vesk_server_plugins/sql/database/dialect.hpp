#pragma once
// Which database family a URL names, and where and as whom to connect.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk_server_plugins::sql::database {

enum class Dialect { postgresql, mysql };

struct ConnectionTarget {
    Dialect dialect = Dialect::postgresql;
    std::string host;
    std::optional<int> port;
    std::string username;
    std::string password;
    std::string database;
    // The URL's query options, decoded, in their order.
    std::vector<std::pair<std::string, std::string>> options;
};

// "postgresql" and "mysql"/"mariadb", each with any "+driver" suffix; anything else
// throws DatabaseError naming the dialect.
Dialect dialect_of_scheme(std::string_view scheme);

// Reads a database URL (credentials percent-encoded, as stored); throws DatabaseError
// for an unsupported dialect, a URL without host, a port that is not a number, or a part
// that decodes to a NUL character (the drivers read C strings and would cut it there).
ConnectionTarget parse_connection_target(std::string_view url);

}  // namespace vesk_server_plugins::sql::database
