#include "vesk_server_plugins/sql/database/dialect.hpp"

#include "vesk_server_plugins/sql/database/errors.hpp"
#include "vesk_server_plugins/sql/url_split.hpp"

namespace vesk_server_plugins::sql::database {
namespace {

// Query options are form-encoded: "+" is a space there, unlike in the credentials.
std::string decode_option(std::string_view text) {
    std::string spaced(text);
    for (char& c : spaced) {
        if (c == '+') c = ' ';
    }
    return percent_decode(spaced);
}

}  // namespace

Dialect dialect_of_scheme(std::string_view scheme) {
    const std::string_view family = scheme.substr(0, scheme.find('+'));
    if (family == "postgresql") return Dialect::postgresql;
    if (family == "mysql" || family == "mariadb") return Dialect::mysql;
    throw DatabaseError("Unsupported database dialect '" + std::string(scheme) +
                        "': use postgresql, mysql or mariadb, optionally with a +driver suffix");
}

ConnectionTarget parse_connection_target(std::string_view url) {
    SplitUrl parts;
    std::optional<int> port;
    try {
        parts = split_url(url);
        port = parts.port();
    } catch (const std::exception& error) {
        throw DatabaseError(std::string("Could not parse the database URL: ") + error.what());
    }
    ConnectionTarget target;
    target.dialect = dialect_of_scheme(parts.scheme);
    if (parts.host.empty()) throw DatabaseError("The database URL names no host");
    target.host = parts.host;
    target.port = port;
    if (parts.username) target.username = percent_decode(*parts.username);
    if (parts.password) target.password = percent_decode(*parts.password);
    const auto first = parts.path.find_first_not_of('/');
    if (first != std::string::npos) target.database = percent_decode(parts.path.substr(first));
    std::string_view query(parts.query);
    while (!query.empty()) {
        const auto end = query.find('&');
        const std::string_view item = query.substr(0, end);
        if (!item.empty()) {
            const auto equals = item.find('=');
            target.options.emplace_back(decode_option(item.substr(0, equals)),
                                        equals == std::string_view::npos ? std::string()
                                                                         : decode_option(item.substr(equals + 1)));
        }
        if (end == std::string_view::npos) break;
        query.remove_prefix(end + 1);
    }
    const auto holds_nul = [](const std::string& text) { return text.find('\0') != std::string::npos; };
    bool nul = holds_nul(target.host) || holds_nul(target.username) || holds_nul(target.password) || holds_nul(target.database);
    for (const auto& [key, value] : target.options) nul = nul || holds_nul(key) || holds_nul(value);
    if (nul) throw DatabaseError("The database URL holds a NUL character");
    return target;
}

}  // namespace vesk_server_plugins::sql::database
