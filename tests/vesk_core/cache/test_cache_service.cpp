/*
 * Checks the cache's contract on its in-memory and Redis back ends with one shared set of tests,
 * then a few things particular to key building, the memory back end and an unreachable Redis. The
 * fixture puts a CacheService over a back end and keeps both, so a test can write through the back
 * end with lifetimes of milliseconds and read the result through the service. The race tests start
 * threads on one key, join them and only then judge the count of winners or the merged list.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "support/services_env.hpp"
#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/cache/memory_cache_backend.hpp"
#include "vesk_core/cache/redis_cache_backend.hpp"
#include "vesk_core/crypto/random.hpp"
#include "vesk_core/exception.hpp"

namespace vesk_core::cache {
namespace {

using namespace std::chrono_literals;

enum class Kind { Memory, Redis };

// Every test runs on both back ends; keys carry a random prefix so runs on a shared
// Redis never meet.
class CacheTest : public testing::TestWithParam<Kind> {
protected:
    void SetUp() override {
        if (GetParam() == Kind::Redis) {
            std::string url;
            VESK_REQUIRE_SERVICE("VESK_TEST_REDIS_URL", url);
            backend_ = std::make_shared<RedisCacheBackend>(redis::RedisPool::create(url));
        } else {
            backend_ = std::make_shared<MemoryCacheBackend>();
        }
        // Service and back end work on the same store, so what a test sets through backend_ is
        // visible through cache_.
        cache_ = std::make_shared<CacheService>(backend_);
        prefix_ = "test:" + crypto::random_token(8) + ":";
    }

    std::string key(const std::string& name) const { return prefix_ + name; }

    std::shared_ptr<CacheBackend> backend_;
    std::shared_ptr<CacheService> cache_;
    std::string prefix_;
};

TEST_P(CacheTest, StoresReadsAndDeletes) {
    EXPECT_EQ(cache_->get(key("a")), std::nullopt);
    cache_->set(key("a"), "one");
    // The length is given because the first byte is NUL: built from the bare literal, the string
    // would end there and be empty.
    const std::string binary("\x00\xFF\x01", 3);
    cache_->set(key("bin"), binary, 60);
    EXPECT_EQ(cache_->get(key("a")), "one");
    EXPECT_EQ(cache_->get(key("bin")), binary);
    cache_->set(key("a"), "two");
    EXPECT_EQ(cache_->get(key("a")), "two");
    EXPECT_TRUE(cache_->delete_key(key("a")));
    // The result tells whether there was something to delete, so a repeat on the same key is
    // false.
    EXPECT_FALSE(cache_->delete_key(key("a")));
    EXPECT_EQ(cache_->get(key("a")), std::nullopt);
    // A stored empty value must read back as an empty text, not as the nullopt that stands for a
    // missing key.
    cache_->set(key("empty"), "");
    EXPECT_EQ(cache_->get(key("empty")), "");
}

TEST_P(CacheTest, LifetimesExpireAndAPlainSetDropsThem) {
    backend_->set(key("short"), "v", 60ms);
    backend_->set(key("kept"), "v", 60ms);
    backend_->set(key("kept"), "w", std::nullopt);  // a later set without lifetime keeps it
    backend_->set(key("long"), "v", 60s);
    EXPECT_EQ(cache_->get(key("short")), "v");
    // 200 ms is well past the 60 ms lifetimes, while "long" still has most of its 60 s left.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(cache_->get(key("short")), std::nullopt);
    // An expired key must look absent to take and delete as well, not only to get.
    EXPECT_EQ(cache_->take(key("short")), std::nullopt);
    EXPECT_FALSE(cache_->delete_key(key("short")));
    EXPECT_EQ(cache_->get(key("kept")), "w");
    EXPECT_EQ(cache_->get(key("long")), "v");
    // Zero and negative lifetimes are refused, not read as "no lifetime" or "already expired".
    EXPECT_THROW(cache_->set(key("x"), "v", 0), std::invalid_argument);
    EXPECT_THROW(cache_->set(key("x"), "v", -5), std::invalid_argument);
    EXPECT_THROW(cache_->append_unique(key("x"), {"a"}, 0s), std::invalid_argument);
}

// Eight threads take the same key at once. Reading and removing must be one step: if they were
// two, a second thread could read the value before the first removed it, and winners would exceed
// 1. Twenty rounds, each on a fresh key, give such an overlap more chances to show.
TEST_P(CacheTest, TakeHandsAValueToExactlyOneCaller) {
    constexpr int kRounds = 20;
    constexpr int kThreads = 8;
    for (int round = 0; round < kRounds; ++round) {
        const std::string state = key("state" + std::to_string(round));
        cache_->set(state, "callback", 60);
        std::atomic<int> winners{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&] {
                if (const auto value = cache_->take(state)) {
                    EXPECT_EQ(*value, "callback");
                    ++winners;
                }
            });
        }
        for (auto& thread : threads) thread.join();
        EXPECT_EQ(winners.load(), 1);
        EXPECT_EQ(cache_->get(state), std::nullopt);
    }
}

// Eight threads compete for a key that lives 150 ms. The read after the joins has to come within
// that time; the 300 ms sleep then outlasts it, so the key can be won again.
TEST_P(CacheTest, SetIfAbsentHasOneWinnerAndFreesTheKeyWhenItExpires) {
    std::atomic<int> winners{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            if (backend_->set_if_absent(key("lock"), "held", 150ms)) ++winners;
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(winners.load(), 1);
    EXPECT_EQ(cache_->get(key("lock")), "held");
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(backend_->set_if_absent(key("lock"), "again", 60s));
    // The key was just won for 60 s, so the next success shows that deleting frees it without
    // waiting for expiry.
    EXPECT_TRUE(cache_->delete_key(key("lock")));
    EXPECT_TRUE(cache_->set_if_absent(key("lock"), "v", 1s));
    EXPECT_THROW(cache_->set_if_absent(key("x"), "v", 0s), std::invalid_argument);
}

TEST_P(CacheTest, SetIfAbsentStoresForExactlyOneOfManyRacers) {
    constexpr int kRounds = 20;
    constexpr int kThreads = 8;
    for (int round = 0; round < kRounds; ++round) {
        const std::string marker = key("marker" + std::to_string(round));
        std::atomic<int> winners{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                if (cache_->set_if_absent(marker, "t" + std::to_string(t), 60)) ++winners;
            });
        }
        for (auto& thread : threads) thread.join();
        EXPECT_EQ(winners.load(), 1);
        // Which thread won is not fixed, so only the presence of a value is checked.
        EXPECT_TRUE(cache_->get(marker).has_value());
    }
    // An expired entry counts as absent; a live one, even empty, does not.
    backend_->set(key("gone"), "old", 60ms);
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(backend_->set_if_absent(key("gone"), "new", 60s));
    EXPECT_EQ(cache_->get(key("gone")), "new");
    cache_->set(key("empty"), "");
    EXPECT_FALSE(cache_->set_if_absent(key("empty"), "x", 60));
    EXPECT_THROW(cache_->set_if_absent(key("y"), "v", 0), std::invalid_argument);
}

TEST_P(CacheTest, AppendUniqueMergesInOrderWithoutRepeats) {
    // The repeat of "A" within one call is dropped. The next call offers C, A and é to a list
    // holding A and B: A is already there, so C and é go on the end in the order given.
    EXPECT_EQ(cache_->append_unique(key("urls"), {"A", "B", "A"}), Json::array({"A", "B"}));
    EXPECT_EQ(cache_->append_unique(key("urls"), {"C", "A", "\xC3\xA9"}), Json::array({"A", "B", "C", "\xC3\xA9"}));
    // The stored text itself is pinned: a comma and a blank between items, and é, the UTF-8 bytes
    // C3 A9, written as an ASCII escape. The raw literal keeps that backslash as it is.
    EXPECT_EQ(cache_->get(key("urls")), R"(["A", "B", "C", "\u00e9"])");
    // Appending nothing changes nothing and returns the list as it stands.
    EXPECT_EQ(cache_->append_unique(key("urls"), {}), Json::array({"A", "B", "C", "\xC3\xA9"}));

    cache_->set(key("plain"), "https://one.example/cb");  // a single URL stored as text
    // Text that is not a JSON list counts as the first item, so the old URL stays ahead of the new
    // one.
    EXPECT_EQ(cache_->append_unique(key("plain"), {"https://two.example/cb"}),
              Json::array({"https://one.example/cb", "https://two.example/cb"}));

    backend_->append_unique(key("ttl"), {"x"}, 60ms);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(cache_->get(key("ttl")), std::nullopt);
}

// Merging reads a list and writes it back. If two threads could do that at the same time, one
// would overwrite the other's items and the final count would fall short.
TEST_P(CacheTest, ConcurrentAppendsLoseNothing) {
    constexpr int kThreads = 8;
    constexpr int kPerThread = 40;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                // Every value is added twice, by its own thread and by its neighbour.
                cache_->append_unique(key("list"), {"v" + std::to_string(t) + "-" + std::to_string(i),
                                                    "v" + std::to_string((t + 1) % kThreads) + "-" + std::to_string(i)});
            }
        });
    }
    for (auto& thread : threads) thread.join();
    const Json stored = Json::parse(*cache_->get(key("list")));
    std::set<std::string> distinct;
    for (const auto& item : stored) distinct.insert(item.get<std::string>());
    // Fewer than 320 items means an append was lost; more items than distinct values means a
    // repeat slipped in.
    EXPECT_EQ(stored.size(), std::size_t(kThreads * kPerThread));
    EXPECT_EQ(distinct.size(), std::size_t(kThreads * kPerThread));
}

INSTANTIATE_TEST_SUITE_P(Backends, CacheTest, testing::Values(Kind::Memory, Kind::Redis),
                         [](const testing::TestParamInfo<Kind>& info) {
                             return info.param == Kind::Memory ? "Memory" : "Redis";
                         });

TEST(BuildKey, JoinsPartsSoThatDifferentListsNeverMeet) {
    // A colon separates parts, so one inside a part becomes %3A and a percent sign becomes %25.
    // ("a:b", "c") thus gives a%3Ab:c and ("a", "b:c") gives a:b%3Ac. An empty optional keeps its
    // place as an empty part.
    EXPECT_EQ(CacheService::build_key("github", "organization", "id", "Acme"), "github:organization:id:Acme");
    EXPECT_EQ(CacheService::build_key(std::string("github::issues"), "r"), "github%3A%3Aissues:r");
    EXPECT_EQ(CacheService::build_key("a", std::optional<std::string>{}, "c"), "a::c");
    EXPECT_EQ(CacheService::build_key("100%"), "100%25");
    EXPECT_NE(CacheService::build_key("a:b", "c"), CacheService::build_key("a", "b:c"));
    EXPECT_EQ(CacheService::build_key_from({"x", "y:z"}), CacheService::build_key("x", "y:z"));
}

TEST(MemoryCache, SweepsExpiredEntriesABoundedBatchPerWrite) {
    MemoryCacheBackend backend;
    // All the writes have to finish within the first entry's 100 ms, since a later write could
    // already sweep it and the count of 301 would not hold.
    for (int i = 0; i < 300; ++i) backend.set("dead" + std::to_string(i), "v", 100ms);
    backend.set("alive", "v", std::nullopt);
    ASSERT_EQ(backend.size(), 301u);
    std::this_thread::sleep_for(150ms);
    const std::size_t before = backend.size();
    backend.set("trigger", "v", std::nullopt);
    // The write adds one entry, so before + 1 - size is the number it swept.
    EXPECT_EQ(before + 1 - backend.size(), MemoryCacheBackend::kSweepBatch);
    // Overwriting one key adds no entries, so these ten writes only sweep. Eleven batches must
    // cover the 300 dead entries, which takes a batch of at least 28; "alive" and "trigger"
    // remain.
    for (int i = 0; i < 10; ++i) backend.set("trigger", "v", std::nullopt);
    EXPECT_EQ(backend.size(), 2u);
    EXPECT_EQ(backend.get("alive"), "v");
}

TEST(RedisCache, AnUnreachableServerIsA503) {
    // Port 1 on loopback: nothing listens there.
    const auto cache = CacheService::redis("redis://127.0.0.1:1/0");
    try {
        cache->get("k");
        FAIL() << "no error";
    } catch (const VeskException& error) {
        EXPECT_EQ(error.status_code(), 503);
        EXPECT_EQ(error.message(), "Cache unavailable");
    }
    EXPECT_THROW(cache->ping(), VeskException);
    EXPECT_THROW(cache->append_unique("k", {"a"}), VeskException);
    EXPECT_THROW(CacheService::redis("http://127.0.0.1"), std::invalid_argument);
}

}  // namespace
}  // namespace vesk_core::cache
