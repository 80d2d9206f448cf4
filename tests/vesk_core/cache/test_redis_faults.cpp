// The Redis cache as a hostile network and a restarting server leave it: a reply lost on a
// pooled connection is sent again on a fresh one only when a second run is harmless, a
// restart costs no request, and every failure is 503 "Cache unavailable" with the host,
// the port and the client's text kept out of the answer.
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <string>
#include <vector>

#include "fakes/lossy_redis_proxy.hpp"
#include "support/child_processes.hpp"
#include "support/free_port.hpp"
#include "support/temp_dir.hpp"
#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/cache/redis_cache_backend.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_core/redis/redis_client.hpp"

namespace vesk_core::cache {
namespace {

bool have_redis() { return std::system("command -v redis-server >/dev/null 2>&1") == 0; }

int port_of(const std::string& url) { return redis::RedisUrl::parse(url).port; }

// The caller's answer: 503 and the service's name alone. Returns the cause for the log.
std::string expect_cache_unavailable(const std::function<void()>& call) {
    try {
        call();
        ADD_FAILURE() << "the call succeeded";
    } catch (const ServiceUnavailable& error) {
        EXPECT_EQ(error.status_code(), 503);
        EXPECT_EQ(error.message(), "Cache unavailable");
        return error.cause();
    }
    return "";
}

class LostReplies : public ::testing::Test {
protected:
    void SetUp() override {
        if (!have_redis()) GTEST_SKIP() << "no redis-server";
        server_ = std::make_unique<vesk_test::RedisServer>(dir_.str());
        proxy_ = std::make_unique<vesk_test::LossyRedisProxy>(port_of(server_->url()));
        cache_ = CacheService::redis(proxy_->url());
        direct_ = CacheService::redis(server_->url());
        cache_->ping();  // one pooled connection, the kind a lost reply may hit
    }

    // Runs `call` with the reply of its first command holding `key` lost.
    template <class Call>
    auto losing(const std::string& key, Call&& call) {
        proxy_->lose_reply_of(key);
        return call();
    }

    vesk_test::TempDir dir_;
    std::unique_ptr<vesk_test::RedisServer> server_;
    std::unique_ptr<vesk_test::LossyRedisProxy> proxy_;
    std::shared_ptr<CacheService> cache_;
    std::shared_ptr<CacheService> direct_;
};

TEST_F(LostReplies, ReadsAndRepeatableWritesAreSentOnceMoreOnAFreshConnection) {
    direct_->set("read", "stored");
    EXPECT_EQ(losing("read", [&] { return cache_->get("read"); }), "stored");
    EXPECT_EQ(proxy_->forwarded("read"), 2);

    losing("written", [&] { cache_->set("written", "v", std::chrono::seconds(60)); });
    EXPECT_EQ(direct_->get("written"), "v");

    direct_->set("removed", "v");
    losing("removed", [&] { return cache_->delete_key("removed"); });
    EXPECT_FALSE(direct_->get("removed"));

    // The transaction ran and its replies were lost; the merge adds only what is missing,
    // so sent twice the list holds the value once.
    direct_->set("list", "[\"a\"]");
    const Json merged = losing("\"b\"]", [&] { return cache_->append_unique("list", {"b"}); });
    EXPECT_EQ(proxy_->forwarded("\"b\"]"), 2);
    EXPECT_EQ(merged, Json::array({"a", "b"}));
    EXPECT_EQ(direct_->get("list"), "[\"a\", \"b\"]");
}

TEST_F(LostReplies, ASetIfAbsentWhoseReplyWasLostReadsBackWhetherItStored) {
    // It ran and stored: the caller holds the key, and the next caller does not.
    EXPECT_TRUE(losing("free", [&] { return cache_->set_if_absent("free", "mine", std::chrono::seconds(30)); }));
    EXPECT_EQ(direct_->get("free"), "mine");
    EXPECT_FALSE(direct_->set_if_absent("free", "theirs", std::chrono::seconds(30)));
    // Another holder had it: still not ours after the second run.
    direct_->set_if_absent("held", "theirs", std::chrono::seconds(30));
    EXPECT_FALSE(losing("held", [&] { return cache_->set_if_absent("held", "mine", std::chrono::seconds(30)); }));
    EXPECT_EQ(direct_->get("held"), "theirs");
}

TEST_F(LostReplies, ATakeIsNeverSentTwice) {
    direct_->set("state", "one-time");
    const std::string cause = expect_cache_unavailable([&] { losing("state", [&] { return cache_->take("state"); }); });
    EXPECT_EQ(proxy_->forwarded("state"), 1);
    EXPECT_NE(cause.find("closed"), std::string::npos) << cause;
    EXPECT_FALSE(direct_->get("state"));  // Redis ran it: the value is gone, not handed out twice
    EXPECT_EQ(cache_->get("other"), std::nullopt);  // and the cache serves on
}

TEST(RedisFaults, ARestartCostsNoRequestEvenWithEveryPooledConnectionClosed) {
    if (!have_redis()) GTEST_SKIP() << "no redis-server";
    vesk_test::TempDir dir;
    vesk_test::RedisServer server(dir.str());
    const auto pool = redis::RedisPool::create(server.url(), 4);
    {
        // Four leases at once: four connections idle in the pool afterwards.
        std::vector<redis::RedisPool::Lease> leases;
        for (int i = 0; i < 4; ++i) leases.push_back(pool->acquire());
        for (auto& lease : leases) lease->command({"PING"});
    }
    CacheService cache(std::make_shared<RedisCacheBackend>(pool));
    cache.set("k", "before");
    server.kill();
    server.start();
    // take is the one call never sent twice: it must meet a live connection at once.
    cache.set("k", "after");
    EXPECT_EQ(cache.take("k"), "after");
    EXPECT_TRUE(cache.set_if_absent("lock", "1", std::chrono::seconds(5)));
}

TEST(RedisFaults, ADownServerIs503WithoutHostPortOrClientText) {
    const int port = vesk_test::unused_loopback_port();
    const auto cache = CacheService::redis("redis://127.0.0.1:" + std::to_string(port) + "/0");
    const std::vector<std::function<void()>> calls = {
        [&] { cache->get("k"); },
        [&] { cache->set("k", "v"); },
        [&] { cache->take("k"); },
        [&] { cache->set_if_absent("k", "v", std::chrono::seconds(1)); },
        [&] { cache->append_unique("k", {"a"}); },
        [&] { cache->ping(); },
    };
    for (const auto& call : calls) {
        const std::string cause = expect_cache_unavailable(call);
        // The log gets what the operator needs.
        EXPECT_NE(cause.find("127.0.0.1:" + std::to_string(port)), std::string::npos) << cause;
    }
}

}  // namespace
}  // namespace vesk_core::cache
