#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "vesk_core/store/expiring_cache.hpp"

namespace vesk_core::store {
namespace {

using namespace std::chrono_literals;
using Cache = ExpiringCache<std::string>;

class ExpiringCacheTest : public testing::Test {
protected:
    Cache::Clock::time_point now_ = Cache::Clock::time_point(1h);
    Cache cache_{10s, 1000, [this] { return now_; }};

    void put(const std::string& key, const std::string& value) { cache_.put(key, value, cache_.ticket(key)); }
};

TEST_F(ExpiringCacheTest, KeepsValuesForTheTimeToLiveOnly) {
    put("a", "1");
    EXPECT_EQ(cache_.get("a"), "1");
    EXPECT_FALSE(cache_.get("b"));
    now_ += 9s;
    EXPECT_EQ(cache_.get("a"), "1");
    now_ += 1s;
    EXPECT_FALSE(cache_.get("a"));

    Cache off(0s);
    EXPECT_FALSE(off.enabled());
    off.put("a", "1", off.ticket("a"));
    EXPECT_FALSE(off.get("a"));
}

// A reader that read the source before an invalidation must not store what it read.
TEST_F(ExpiringCacheTest, AnInvalidationBetweenTicketAndPutDropsTheStaleValue) {
    const auto before_erase = cache_.ticket("a");
    cache_.erase("a");
    cache_.put("a", "stale", before_erase);
    EXPECT_FALSE(cache_.get("a"));

    const auto before_clear = cache_.ticket("a");
    cache_.clear();
    cache_.put("a", "stale", before_clear);
    cache_.update("a", before_clear, [](std::string& value) { value = "stale"; });
    EXPECT_FALSE(cache_.get("a"));

    put("a", "fresh");
    EXPECT_EQ(cache_.get("a"), "fresh");
    cache_.erase("a");
    EXPECT_FALSE(cache_.get("a"));
}

TEST_F(ExpiringCacheTest, UpdatesKeepTheFirstExpiry) {
    cache_.update("a", cache_.ticket("a"), [](std::string& value) { value += "x"; });
    now_ += 6s;
    cache_.update("a", cache_.ticket("a"), [](std::string& value) { value += "y"; });
    EXPECT_EQ(cache_.get("a"), "xy");
    now_ += 4s;
    EXPECT_FALSE(cache_.get("a"));
    cache_.update("a", cache_.ticket("a"), [](std::string& value) { value += "z"; });
    EXPECT_EQ(cache_.get("a"), "z");
}

TEST_F(ExpiringCacheTest, StaysWithinItsCapacity) {
    Cache small(10s, 32, [this] { return now_; });
    for (int i = 0; i < 10000; ++i) small.put(std::to_string(i), "v", small.ticket(std::to_string(i)));
    int kept = 0;
    for (int i = 0; i < 10000; ++i) kept += small.get(std::to_string(i)) ? 1 : 0;
    EXPECT_GT(kept, 0);
    EXPECT_LE(kept, 16 * (32 / 16 + 1));
}

}  // namespace
}  // namespace vesk_core::store
