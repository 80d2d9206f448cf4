// Database URLs: credential encoding, the stored URL, the identifier and the masked form.
#include <gtest/gtest.h>

#include "support/json_merge.hpp"

#include "vesk_server_plugins/sql/config.hpp"
#include "vesk_server_plugins/sql/service/url.hpp"

namespace {

using vesk_core::Json;
using vesk_server_plugins::sql::parse_sql_config;
using vesk_server_plugins::sql::service::SqlUrlService;

TEST(SqlUrlService, EncodeCredentials) {
    EXPECT_EQ(SqlUrlService::encode_credentials(std::nullopt), "");
    EXPECT_EQ(SqlUrlService::encode_credentials(""), "");
    EXPECT_EQ(SqlUrlService::encode_credentials("abcXYZ019-._~"), "abcXYZ019-._~");
    EXPECT_EQ(SqlUrlService::encode_credentials("a b/c@d:e+f%g"), "a%20b%2Fc%40d%3Ae%2Bf%25g");
    EXPECT_EQ(SqlUrlService::encode_credentials("\xC3\xA9"), "%C3%A9");
}

TEST(SqlUrlService, EncodeUrlCredentialsTable) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        // Nothing to encode: byte for byte, case included.
        {"POSTGRESQL://DB.Example.com/app", "POSTGRESQL://DB.Example.com/app"},
        {"postgresql://:@Host/db", "postgresql://:@Host/db"},
        {"postgresql://user@host/db", "postgresql://user:@host/db"},
        {"postgresql://user:p@ss:w rd%@Host:5432/db", "postgresql://user:p%40ss%3Aw%20rd%25@host:5432/db"},
        {"postgresql://user:p%40ss@host/db", "postgresql://user:p%40ss@host/db"},
        {"postgresql://u:p%2fq@host/db", "postgresql://u:p%2Fq@host/db"},
        {"postgresql://u:%41b@host/db", "postgresql://u:Ab@host/db"},
        // An unencoded "/" ends the authority early: no credentials are found.
        {"postgresql://u:p/q@host/db", "postgresql://u:p/q@host/db"},
        {"mysql://u:p@host:0/db", "mysql://u:p@host/db"},
        {"mysql://u:p@host:abc/db", "mysql://u:p@host:abc/db"},
        {"mysql://u:p@host:70000/db", "mysql://u:p@host:70000/db"},
        {"postgresql://u:p w@h/db?sslmode=require&x=%20#frag", "postgresql://u:p%20w@h/db?sslmode=require&x=%20#frag"},
        {"postgresql://u:p@[::1]:5432/db", "postgresql://u:p@[::1]:5432/db"},
        {"postgresql://u:p@/db", "postgresql://u:p@/db"},
        {"PostgreSQL+psycopg2://u:p w@h/db", "postgresql+psycopg2://u:p%20w@h/db"},
        {"postgresql://u:p[w@h/db", "postgresql://u:p[w@h/db"},  // the split fails: unchanged
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SqlUrlService::encode_url_credentials(c.in), c.out) << c.in;
        // Encoding is idempotent.
        EXPECT_EQ(SqlUrlService::encode_url_credentials(c.out), c.out) << c.out;
        EXPECT_EQ(SqlUrlService::build_safe_url(c.in), c.out) << c.in;
    }
}

TEST(SqlUrlService, BuildUrlFromConfig) {
    const struct {
        Json configuration;
        const char* url;
    } cases[] = {
        {{{"url", "mysql://u:p w@h/db"}, {"extra_config", {{"ssl_mode", "REQUIRED"}}}}, "mysql://u:p%20w@h/db"},
        {{{"driver", "postgresql"}, {"host", "DB.example.com"}, {"port", 5432}, {"database", "app"},
          {"username", "a@b"}, {"password", "p@ss w/rd"}},
         "postgresql://a%40b:p%40ss%20w%2Frd@DB.example.com:5432/app"},
        {{{"driver", "postgresql"}, {"host", "h"}, {"port", 1}, {"database", "d"}, {"username", ""}, {"password", ""}},
         "postgresql://:@h:1/d"},
        {{{"driver", "postgresql"},
          {"host", "h"},
          {"port", 5432},
          {"database", "d"},
          {"username", "u"},
          {"password", "p"},
          {"extra_config", {{"application_name", "my app/x"}, {"connect_timeout", 5}, {"sslcompression", true}}}},
         "postgresql://u:p@h:5432/d?application_name=my+app%2Fx&connect_timeout=5&sslcompression=True"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SqlUrlService::build_url_from_config(parse_sql_config(c.configuration)), c.url)
            << c.configuration.dump();
    }
}

TEST(SqlUrlService, ConfigurationIdentifier) {
    const Json parts = {{"driver", "postgresql"}, {"host", "DB.example.com"}, {"port", 5432},
                        {"database", "app"},      {"username", "u"},          {"password", "p"}};
    const struct {
        Json configuration;
        const char* identifier;
    } cases[] = {
        {{{"url", "postgresql://u:p@Host:5432/app"}}, "postgresql:host:5432:u:app"},
        {{{"url", "postgresql://host/app"}}, "postgresql:host:None:None:app"},
        {{{"url", "postgresql://u@host"}}, "postgresql:host:None:u:"},
        {{{"url", "postgresql://u:p@host:99999/app"}}, "None:None:None:None:None"},
        {{{"url", "postgresql://a%40b:p@host///app"}}, "postgresql:host:None:a@b:app"},
        {parts, "postgresql:DB.example.com:5432:u:app"},
        {vesk_test::merged(parts, {{"identifier", "reporting:eu"}}), "reporting:eu"},
        {{{"url", "mysql://u:p@h/d"}, {"identifier", "mine"}}, "mine"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SqlUrlService::build_configuration_hash(parse_sql_config(c.configuration)), c.identifier)
            << c.configuration.dump();
    }
    // The password and the extra options do not name a different configuration.
    EXPECT_EQ(SqlUrlService::build_configuration_hash(parse_sql_config(vesk_test::merged(parts, 
                  {{"password", "other"}, {"extra_config", {{"sslmode", "require"}}}}))),
              "postgresql:DB.example.com:5432:u:app");
}

TEST(SqlUrlService, MaskSecretsTable) {
    const struct {
        const char* stored;
        const char* shown;
    } cases[] = {
        {"postgresql://u:secret@h/db", "postgresql://u:********@h/db"},
        {"postgresql://u:pa:ss@h:5/db", "postgresql://u:********@h:5/db"},
        {"postgresql://u@h/db", "postgresql://u@h/db"},
        {"postgresql://u:@h/db", "postgresql://u:@h/db"},
        {"postgresql://h/db?sslmode=require", "postgresql://h/db?sslmode=require"},
        {"postgresql://u:p%40ss@h/db?sslmode=require&sslpassword=k3y&password=x#f",
         "postgresql://u:********@h/db?sslmode=require&sslpassword=********&password=********#f"},
        {"mysql://u:p@h/db?PassWord=x&user_token=y&ssl_mode=REQUIRED&pwd=z",
         "mysql://u:********@h/db?PassWord=********&user_token=********&ssl_mode=REQUIRED&pwd=********"},
        {"mysql://u:p[w@h/db", "mysql://u:********@h/db"},
    };
    for (const auto& c : cases) EXPECT_EQ(SqlUrlService::mask_secrets(c.stored), c.shown) << c.stored;
}

}  // namespace
