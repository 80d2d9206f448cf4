// VESK_REDIS_URL read as RFC 3986 reads a URL: the userinfo percent-decoded, the authority
// ending at the first "/", "?" or "#" and its userinfo at the last "@"; a malformed address
// refused with the setting named and the password never quoted.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "support/child_processes.hpp"
#include "support/temp_dir.hpp"
#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/redis/redis_client.hpp"

namespace {

using vesk_core::redis::RedisUrl;

TEST(RedisUrl, ReadsEachPartAndDecodesTheUserinfo) {
    const struct {
        const char* url;
        const char* host;
        int port;
        const char* username;
        const char* password;
        int database;
    } cases[] = {
        {"redis://127.0.0.1:6380/2", "127.0.0.1", 6380, "", "", 2},
        {"redis://cache.internal", "cache.internal", 6379, "", "", 0},
        {"redis://cache.internal:/", "cache.internal", 6379, "", "", 0},
        {"redis://:RedisPw%2F9%2BSecret@host", "host", 6379, "", "RedisPw/9+Secret", 0},
        {"redis://vesk:p%40ss%3Aw%25rd@h:7000/1", "h", 7000, "vesk", "p@ss:w%rd", 1},
        // "+" is a plus in a URL (only a form makes it a blank); a raw "@" and ":" stay in
        // the password, the userinfo ending at the last "@".
        {"redis://vesk:a+b@c:d@h:7001", "h", 7001, "vesk", "a+b@c:d", 0},
        {"redis://:%2F%3F%23@h/3", "h", 6379, "", "/?#", 3},
        {"redis://s3cret@h", "h", 6379, "", "s3cret", 0},
        {"redis://[::1]:6390/4", "::1", 6390, "", "", 4},
        {"redis://:pw@[::1]", "::1", 6379, "", "pw", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const RedisUrl url = RedisUrl::parse(c.url);
        EXPECT_EQ(url.host, c.host);
        EXPECT_EQ(url.port, c.port);
        EXPECT_EQ(url.username, c.username);
        EXPECT_EQ(url.password, c.password);
        EXPECT_EQ(url.database, c.database);
    }
}

TEST(RedisUrl, RefusesAMalformedAddressNamingTheSettingAndNeverThePassword) {
    const struct {
        const char* url;
        const char* says;
    } cases[] = {
        {"redis://:Sekr%G1t@h", "password holds a '%' that is not followed by two hex digits"},
        {"redis://:Sekr%4@h", "password holds a '%'"},
        {"redis://:Sekr%@h", "password holds a '%'"},
        {"redis://us%ZZer:Sekr@h", "user name holds a '%'"},
        {"http://h:6379", "must start with redis://"},
        {"rediss://h:6379", "must start with redis://"},
        {"redis://h:0", "bad port"},
        {"redis://h:65536", "bad port"},
        {"redis://h:63x", "bad port"},
        {"redis://h/x", "bad database number"},
        {"redis://h/-1", "bad database number"},
        {"redis://h/0?db=1", "no query or fragment"},
        {"redis://h#Sekr", "no query or fragment"},
        // A raw "/" ends the authority: the rest of the password is read as the path.
        {"redis://:Sekr/t@h", "bad database number"},
        {"redis://[::1:6379", "IPv6 host"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        try {
            RedisUrl::parse(c.url);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& error) {
            const std::string text = error.what();
            EXPECT_EQ(text.rfind("VESK_REDIS_URL: ", 0), 0u) << text;
            EXPECT_NE(text.find(c.says), std::string::npos) << text;
            EXPECT_EQ(text.find("Sekr"), std::string::npos) << text;
        }
    }
}

// A real redis-server whose password holds "/", "+", "@", ":" and "%", and an ACL user
// with one too: reached through their percent-encoded addresses, and refused as typed raw.
TEST(RedisUrl, AServerWhosePasswordHoldsEveryDelimiterIsReachedThroughItsEncodedAddress) {
    if (!std::filesystem::exists("/usr/bin/redis-server")) GTEST_SKIP() << "no redis-server";
    vesk_test::TempDir dir;
    vesk_test::RedisServer server(dir.str());
    const std::string address = server.url().substr(std::string("redis://").size());  // 127.0.0.1:<port>/0
    {
        vesk_core::redis::RedisConnection admin(RedisUrl::parse(server.url()), std::chrono::seconds(2));
        ASSERT_FALSE(admin.command({"ACL", "SETUSER", "app", "on", ">u/+@:%pw", "~*", "&*", "+@all"}).is_error());
        ASSERT_FALSE(admin.command({"CONFIG", "SET", "requirepass", "Pw/9+@:%Secret"}).is_error());
    }
    for (const std::string& url : {"redis://:Pw%2F9%2B%40%3A%25Secret@" + address,
                                   "redis://app:u%2F%2B%40%3A%25pw@" + address}) {
        SCOPED_TRACE(url);
        const auto cache = vesk_core::cache::CacheService::redis(url);
        cache->ping();
        cache->set("k", "v");
        EXPECT_EQ(cache->get("k"), "v");
    }
    // Typed raw, the "/" ends the authority: the address is refused at once, not sent.
    EXPECT_THROW(vesk_core::cache::CacheService::redis("redis://:Pw/9+@:%Secret@" + address), std::invalid_argument);
}

}  // namespace
