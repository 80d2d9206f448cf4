/*
 * Checks how callback URL lists are saved, merged, read and deleted in a cache, with the same
 * tests run on the in-memory backend and on Redis. The parameterised fixture opens one cache and
 * draws a random key, and its tests work through these two. Two plain tests stand beside it: one
 * reads the remaining lifetime from Redis, the other checks the key prefix and the lifetime
 * setting without a cache.
 */
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "support/services_env.hpp"
#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_core/crypto/random.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_core/redis/redis_client.hpp"
#include "vesk_server_plugins/common/callback.hpp"

namespace {

using namespace vesk_server_plugins::common;
using vesk_core::cache::CacheService;
using Urls = std::vector<std::string>;

enum class Backend { Memory, Redis };

class CallbackUrlCache : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        if (GetParam() == Backend::Redis) {
            VESK_REQUIRE_SERVICE("VESK_TEST_REDIS_URL", redis_url);
            cache = CacheService::redis(redis_url);
        } else {
            cache = CacheService::in_memory();
        }
        // A Redis server outlives the run, so a fixed key could still hold a list from an earlier
        // one and break the checks that start from an empty list.
        key = "work-" + vesk_core::crypto::random_token(8);
    }

    std::string redis_url;
    std::shared_ptr<CacheService> cache;
    std::string key;
};

TEST_P(CallbackUrlCache, SavesMergeInOrderWithoutRepeats) {
    EXPECT_EQ(get_callback_urls(*cache, key), Urls{});
    save_callback_urls(*cache, key, {"http://a/1", "http://b/2", "http://a/1"});
    // The stored text is compared exactly, down to the blank after the comma. The URL given twice
    // in one call is stored once.
    EXPECT_EQ(cache->get("CALLBACK_URLS:" + key), R"(["http://a/1", "http://b/2"])");
    save_callback_urls(*cache, key, {"http://a/1", "https://c/3"});
    EXPECT_EQ(get_callback_urls(*cache, key), (Urls{"http://a/1", "http://b/2", "https://c/3"}));
    save_callback_urls(*cache, key, {});
    EXPECT_EQ(get_callback_urls(*cache, key).size(), 3u);

    delete_callback_urls(*cache, key);
    EXPECT_EQ(get_callback_urls(*cache, key), Urls{});
    EXPECT_NO_THROW(delete_callback_urls(*cache, key));  // nothing there: still fine
}

TEST_P(CallbackUrlCache, StoredValuesOfOtherFormsAreReadNotLost) {
    cache->set("CALLBACK_URLS:" + key, "http://plain/one");
    EXPECT_EQ(get_callback_urls(*cache, key), Urls{"http://plain/one"});
    save_callback_urls(*cache, key, {"http://b/2"});
    EXPECT_EQ(cache->get("CALLBACK_URLS:" + key), R"(["http://plain/one", "http://b/2"])");

    // The byte 0xff cannot occur in UTF-8, so this array does not parse as JSON. It is expected to
    // read as an empty list, not as one URL like the plain text above.
    cache->set("CALLBACK_URLS:" + key, "[\"\xff\"]");
    EXPECT_EQ(get_callback_urls(*cache, key), Urls{});
}

TEST_P(CallbackUrlCache, UrlsOfOtherSchemesAreRefusedBeforeTheCache) {
    // The first URL alone would be accepted; as nothing is stored, the whole list must be checked
    // before the first write.
    EXPECT_THROW(save_callback_urls(*cache, key, {"http://ok/1", "file:///etc/passwd"}), vesk_core::ValueError);
    EXPECT_FALSE(cache->get("CALLBACK_URLS:" + key).has_value());
}

TEST_P(CallbackUrlCache, ConcurrentSavesLoseNoUrl) {
    constexpr int kThreads = 8;
    constexpr int kEach = 15;
    std::vector<std::thread> savers;
    for (int t = 0; t < kThreads; ++t) {
        savers.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                save_callback_urls(*cache, key, {"http://h/" + std::to_string(t) + "/" + std::to_string(i), "http://h/shared"});
        });
    }
    for (auto& saver : savers) saver.join();
    const auto urls = get_callback_urls(*cache, key);
    // 8 threads times 15 own URLs give 120, and the shared one counts once: 121. A save that read
    // and wrote in separate steps could overwrite another thread's addition and leave fewer.
    EXPECT_EQ(urls.size(), std::size_t(kThreads * kEach + 1));
    EXPECT_EQ(std::count(urls.begin(), urls.end(), "http://h/shared"), 1);
}

INSTANTIATE_TEST_SUITE_P(Backends, CallbackUrlCache, ::testing::Values(Backend::Memory, Backend::Redis),
                         [](const auto& info) { return info.param == Backend::Memory ? "Memory" : "Redis"; });

// The lifetime is read back from Redis itself, so this one runs on Redis only.
TEST(CallbackUrlCacheOnRedis, ListsGetALifetime) {
    std::string redis_url;
    VESK_REQUIRE_SERVICE("VESK_TEST_REDIS_URL", redis_url);
    const auto cache = CacheService::redis(redis_url);
    const std::string key = "work-" + vesk_core::crypto::random_token(8);
    save_callback_urls(*cache, key, {"http://a/1"}, std::chrono::seconds(3600));
    vesk_core::redis::RedisConnection connection(vesk_core::redis::RedisUrl::parse(redis_url), std::chrono::seconds(2));
    const auto ttl = connection.command({"TTL", "CALLBACK_URLS:" + key});
    // Redis answers -1 for a key without expiry and -2 for a missing key, so both fail here. The
    // 100 seconds of slack allow for a slow run.
    EXPECT_GT(ttl.integer, 3500);
    EXPECT_LE(ttl.integer, 3600);
    connection.command({"DEL", "CALLBACK_URLS:" + key});
}

TEST(CallbackUrlCacheKey, PrefixAndLifetimeSetting) {
    EXPECT_EQ(generate_callback_cache_key("abc"), "CALLBACK_URLS:abc");
    EXPECT_EQ(generate_callback_cache_key(""), "CALLBACK_URLS:");

    vesk_core::ConfigService config;
    EXPECT_EQ(callback_urls_ttl(config), std::chrono::hours(24));
    config.set_override("VESK_CALLBACK_URLS_TTL_SECONDS", "3600");
    EXPECT_EQ(callback_urls_ttl(config), std::chrono::hours(1));
    for (const char* bad : {"0", "-5", "soon"}) {
        config.set_override("VESK_CALLBACK_URLS_TTL_SECONDS", bad);
        EXPECT_THROW(callback_urls_ttl(config), std::runtime_error) << bad;
    }
}

}  // namespace
