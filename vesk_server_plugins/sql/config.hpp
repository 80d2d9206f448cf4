#pragma once
// The custom configuration a user registers a SQL database with: one complete URL, or
// the parts a URL is built from.
#include <optional>
#include <string>

#include "vesk_server_plugins/handler/model/model.hpp"

namespace vesk_server_plugins::sql {

struct SqlConfig {
    std::optional<std::string> url;
    std::optional<std::string> host;
    std::optional<long long> port;
    std::optional<std::string> database;
    std::optional<std::string> username;
    std::optional<std::string> password;
    std::optional<std::string> driver;
    std::optional<std::string> identifier;
    std::optional<handler::model::JsonObject> extra_config;

    // Accepts a URL with a scheme and a host name, or parts of which none is null;
    // throws ValueError with the reason otherwise.
    static void validate_model(SqlConfig& config);

    static constexpr const char* model_name = "SqlConfig";
    static constexpr const char* model_description =
        "Configuration for SQL database connection.\n\n"
        "Either provide a complete `url` or all individual connection parameters.";
    static constexpr auto fields = handler::model::fields(
        handler::model::field(&SqlConfig::url, "url")
            .description("The full URL to the database. Must include the protocol and hostname. If this field is "
                         "set, the other fields will be ignored."),
        handler::model::field(&SqlConfig::host, "host")
            .description("The hostname of the database. Must be set if `url` is not set."),
        handler::model::field(&SqlConfig::port, "port")
            .description("The port of the database. Must be set if `url` is not set."),
        handler::model::field(&SqlConfig::database, "database")
            .description("The name of the database. Must be set if `url` is not set."),
        handler::model::field(&SqlConfig::username, "username")
            .description("The username of the database. Must be set if `url` is not set."),
        handler::model::field(&SqlConfig::password, "password")
            .description("The password of the database. Must be set if `url` is not set."),
        handler::model::field(&SqlConfig::driver, "driver")
            .description("The driver to use for connecting to the database. Must be set if `url` is not set. "
                         "Connections are made through the server's SQL toolkit, so the driver must be one of "
                         "its dialects: postgresql, mysql or mariadb, optionally with a \"+driver\" suffix "
                         "(postgresql+psycopg2), which is accepted and ignored. See "
                         "https://www.postgresql.org/docs/current/libpq-connect.html#LIBPQ-CONNSTRING-URIS "
                         "for the form of database URLs."),
        handler::model::field(&SqlConfig::identifier, "identifier")
            .description("Custom identifier of the integration. If provided, it will be used to identify the "
                         "integration in the database."),
        handler::model::field(&SqlConfig::extra_config, "extra_config")
            .description("Extra configuration for the database. Includes parameters like sslmode, etc."));
};

// Builds and validates the configuration from the members of a configuration object
// (unknown members are ignored); throws vesk_core::RequestValidationError, located
// under body.configuration, when a member has the wrong type or the check refuses it.
SqlConfig parse_sql_config(const vesk_core::Json& configuration);

}  // namespace vesk_server_plugins::sql
