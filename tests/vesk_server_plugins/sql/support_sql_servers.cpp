#include "sql_servers.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

#include "support/free_port.hpp"
#include "vesk_server_plugins/sql/url_split.hpp"

namespace vesk_sql_test {

namespace database = vesk_server_plugins::sql::database;

vesk_core::Json direct_query(const std::string& url, const std::string& sql) {
    const auto target = database::parse_connection_target(url);
    auto connection = database::open_connection(target, database::SqlSettings{});
    auto result = connection->run(database::parse_statement(sql, target.dialect), nullptr);
    if (result.returns_rows) return vesk_core::Json::parse(result.rows_text);
    return vesk_core::Json{{"affected_rows", result.affected_rows}};
}

database::SqlSettings limited_to(std::size_t max_result_bytes) {
    database::SqlSettings settings;
    settings.connect_timeout = std::chrono::seconds(3);
    settings.statement_timeout = std::chrono::seconds(30);  // a limit that did not stop the server would show as slowness
    settings.client_grace = std::chrono::seconds(2);
    settings.pool_size = 1;
    settings.max_result_bytes = max_result_bytes;
    return settings;
}

std::string too_large(std::size_t limit) {
    return "Query result too large: its rows pass the limit of " + std::to_string(limit) +
           " bytes of JSON set by VESK_SQL_MAX_RESULT_BYTES. Select fewer rows or columns, for example with WHERE "
           "or LIMIT.";
}

std::string unique_table(const std::string& stem) {
    static std::atomic<int> counter{0};
    return stem + "_" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
}

namespace {

int closed_port() { return vesk_test::unused_loopback_port(); }

std::string replace_authority(const std::string& url, const std::string& user_info, const std::string& host_port) {
    const auto parts = vesk_server_plugins::sql::split_url(url);
    return parts.scheme + "://" + user_info + "@" + host_port + parts.path;
}

}  // namespace

std::string url_with_closed_port(const std::string& url) {
    const auto parts = vesk_server_plugins::sql::split_url(url);
    return replace_authority(url, *parts.username + ":" + parts.password.value_or(""),
                             parts.host + ":" + std::to_string(closed_port()));
}

std::string url_with_password(const std::string& url, const std::string& password) {
    const auto parts = vesk_server_plugins::sql::split_url(url);
    return replace_authority(url, *parts.username + ":" + password, parts.host + ":" + parts.port_text);
}

}  // namespace vesk_sql_test
