#include "vesk_server_plugins/sql/database/connection.hpp"

#include "vesk_server_plugins/sql/database/mysql_connection.hpp"
#include "vesk_server_plugins/sql/database/postgres_connection.hpp"

namespace vesk_server_plugins::sql::database {

std::unique_ptr<Connection> open_connection(const ConnectionTarget& target, const SqlSettings& settings) {
    if (target.dialect == Dialect::mysql) return open_mysql_connection(target, settings);
    return open_postgres_connection(target, settings);
}

}  // namespace vesk_server_plugins::sql::database
