#include "vesk_server_plugins/sql/config.hpp"

#include <vector>

#include "vesk_core/exception.hpp"
#include "vesk_server_plugins/sql/url_split.hpp"

namespace vesk_server_plugins::sql {

void SqlConfig::validate_model(SqlConfig& config) {
    if (config.url && !config.url->empty()) {
        const SplitUrl parts = split_url(*config.url);
        if (parts.scheme.empty()) {
            throw vesk_core::ValueError("Database URL must include a protocol (e.g., postgresql://)");
        }
        if (!parts.hostname()) throw vesk_core::ValueError("Database URL must include a hostname");
        return;
    }
    std::vector<const char*> missing;
    if (!config.host) missing.push_back("host");
    if (!config.port) missing.push_back("port");
    if (!config.database) missing.push_back("database");
    if (!config.username) missing.push_back("username");
    if (!config.password) missing.push_back("password");
    if (!config.driver) missing.push_back("driver");
    if (missing.empty()) return;
    std::string message = "When 'url' is not provided, the following fields are required: ";
    for (std::size_t i = 0; i < missing.size(); ++i) {
        if (i > 0) message += ", ";
        message += missing[i];
    }
    throw vesk_core::ValueError(message);
}

SqlConfig parse_sql_config(const vesk_core::Json& configuration) {
    return handler::model::parse<SqlConfig>(configuration, vesk_core::Json::array({"body", "configuration"}));
}

}  // namespace vesk_server_plugins::sql
