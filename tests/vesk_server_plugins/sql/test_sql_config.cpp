// The configuration record of a SQL integration and the URL split it relies on.
#include <gtest/gtest.h>

#include "support/json_merge.hpp"

#include "vesk_core/exception.hpp"
#include "vesk_server_plugins/sql/config.hpp"
#include "vesk_server_plugins/sql/url_split.hpp"

namespace {

using vesk_core::Json;
using vesk_server_plugins::sql::parse_sql_config;
using vesk_server_plugins::sql::percent_decode;
using vesk_server_plugins::sql::split_url;

// The message of the one validation error a configuration gets, or "" when accepted.
std::string refusal(const Json& configuration) {
    try {
        parse_sql_config(configuration);
        return "";
    } catch (const vesk_core::RequestValidationError& error) {
        EXPECT_EQ(error.errors().size(), 1U) << error.errors().dump();
        return error.errors()[0]["msg"].get<std::string>();
    }
}

const Json kParts = {{"host", "db.example.com"}, {"port", 5432},    {"database", "app"},
                     {"username", "u"},          {"password", "p"}, {"driver", "postgresql"}};

Json parts_without(std::initializer_list<const char*> names) {
    Json parts = kParts;
    for (const char* name : names) parts.erase(name);
    return parts;
}

TEST(SqlConfig, ValidationTable) {
    const std::string required = "Value error, When 'url' is not provided, the following fields are required: ";
    const struct {
        Json configuration;
        std::string message;
    } cases[] = {
        {{{"url", "postgresql://user:secret@db.example.com:5432/app"}}, ""},
        {{{"url", "postgresql://u:p@ss:w@rd@db.example.com/app"}}, ""},  // unencoded "@" and ":"
        {{{"url", "postgresql://db.example.com:99999/app"}}, ""},          // the port is not read
        {{{"url", "postgresql://db.example.com:abc/app"}}, ""},
        {{{"url", "sqlite:///tmp/file.db"}}, "Value error, Database URL must include a hostname"},
        {{{"url", "localhost:5432/app"}}, "Value error, Database URL must include a hostname"},
        {{{"url", "//db.example.com/app"}},
         "Value error, Database URL must include a protocol (e.g., postgresql://)"},
        {{{"url", "db.example.com"}}, "Value error, Database URL must include a protocol (e.g., postgresql://)"},
        {{{"url", "postgresql://u:p[w@db.example.com/app"}}, "Value error, Invalid IPv6 URL"},
        // A URL wins over parts, which are then not checked.
        {{{"url", "mysql://u:p@db/app"}, {"host", nullptr}}, ""},
        {Json::object(), required + "host, port, database, username, password, driver"},
        {{{"url", ""}}, required + "host, port, database, username, password, driver"},
        {kParts, ""},
        {parts_without({"password"}), required + "password"},
        {parts_without({"port", "driver"}), required + "port, driver"},
        // Only null counts as missing; an unknown member is dropped.
        {vesk_test::merged(kParts, {{"host", ""}, {"port", 0}}), ""},
        {vesk_test::merged(parts_without({"host"}), {{"hots", "db"}}), required + "host"},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal(c.configuration), c.message) << c.configuration.dump();
}

TEST(SqlConfig, WrongTypesAreRefusedByTheFieldChecks) {
    for (const Json& configuration : {Json{{"url", 5}}, vesk_test::merged(kParts, {{"port", "many"}}),
                                      vesk_test::merged(kParts, {{"extra_config", "sslmode=require"}})}) {
        EXPECT_THROW(parse_sql_config(configuration), vesk_core::RequestValidationError) << configuration.dump();
    }
    const auto config = parse_sql_config(vesk_test::merged(kParts, {{"extra_config", {{"sslmode", "require"}}}}));
    EXPECT_EQ(config.extra_config->value, (Json{{"sslmode", "require"}}));
    EXPECT_FALSE(config.url.has_value());
}

TEST(UrlSplit, ComponentsTable) {
    const struct {
        const char* url;
        const char* scheme;
        std::optional<std::string> username, password, hostname;
        std::optional<int> port;
        const char* path;
        const char* query;
        const char* fragment;
    } cases[] = {
        {"PostgreSQL+psycopg2://User:Pw@DB.Example.com:6543/app?sslmode=require#x", "postgresql+psycopg2", "User",
         "Pw", "db.example.com", 6543, "/app", "sslmode=require", "x"},
        {"mysql://u:p@ss:w@rd@host/db", "mysql", "u", "p@ss:w@rd", "host", std::nullopt, "/db", "", ""},
        {"mysql://u@host", "mysql", "u", std::nullopt, "host", std::nullopt, "", "", ""},
        {"postgresql://u:@[::1]:5432/db", "postgresql", "u", "", "::1", 5432, "/db", "", ""},
        {"post\tgres\nql://h\r/d", "postgresql", std::nullopt, std::nullopt, "h", std::nullopt, "/d", "", ""},
        {"1abc://h/d", "", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "1abc://h/d", "", ""},
        {"sqlite:///file.db", "sqlite", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "/file.db", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const auto url = split_url(c.url);
        EXPECT_EQ(url.scheme, c.scheme);
        EXPECT_EQ(url.username, c.username);
        EXPECT_EQ(url.password, c.password);
        EXPECT_EQ(url.hostname(), c.hostname);
        EXPECT_EQ(url.port(), c.port);
        EXPECT_EQ(url.path, c.path);
        EXPECT_EQ(url.query, c.query);
        EXPECT_EQ(url.fragment, c.fragment);
    }
}

TEST(UrlSplit, BadPortsFailOnlyWhenRead) {
    for (const char* url : {"pg://h:99999/d", "pg://h:12a/d", "pg://h:-1/d"}) {
        const auto parts = split_url(url);
        EXPECT_THROW(parts.port(), vesk_core::ValueError) << url;
    }
    // An unencoded "/" in a password ends the authority: no user information is found.
    const auto cut = split_url("postgresql://u:p/w@host/db");
    EXPECT_FALSE(cut.username.has_value());
    EXPECT_EQ(cut.hostname(), "u");
    EXPECT_EQ(cut.path, "/w@host/db");
    EXPECT_THROW(cut.port(), vesk_core::ValueError);

    EXPECT_THROW(split_url("pg://[::1/d"), vesk_core::ValueError);
    EXPECT_THROW(split_url("pg://::1]/d"), vesk_core::ValueError);
}

TEST(PercentDecode, EscapesBytesAndReplacesInvalidUtf8) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"p%40ss%3Aw%2Fd", "p@ss:w/d"}, {"a+b", "a+b"},           {"100%", "100%"},
        {"%zz%4", "%zz%4"},             {"%c3%A9", "\xC3\xA9"},   {"%FF", "\xEF\xBF\xBD"},
        {"%E2%82", "\xEF\xBF\xBD"},     {"%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) EXPECT_EQ(percent_decode(c.in), c.out) << c.in;
}

}  // namespace
