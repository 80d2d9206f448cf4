// A dispatch that fails leaves no credential hand-off behind; one that succeeds keeps it
// for the tasks that read it.
#include <gtest/gtest.h>

#include "support/temp_dir.hpp"
#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/cache/memory_cache_backend.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_server_plugins/common/sealed_hand_off.hpp"

namespace {

using namespace std::chrono_literals;
using vesk_server_plugins::common::dispatch_with_hand_off;
using vesk_server_plugins::common::load_sealed_hand_off;
using vesk_server_plugins::common::save_sealed_hand_off;

// The in-process cache whose removals fail, as a cache that went down with the queue.
class RemovalsFail : public vesk_core::cache::MemoryCacheBackend {
public:
    bool remove(const std::string&) override { throw vesk_core::ServiceUnavailable("Cache unavailable", "down"); }
};

class HandOffDispatch : public ::testing::Test {
protected:
    HandOffDispatch() { config_.set_override("VESK_DATA_DIR", data_.str()); }

    vesk_test::TempDir data_;
    vesk_core::ConfigService config_;
    const std::string key_ = "hand-off:1";
    const std::string label_ = "tests hand-off v1";
};

TEST_F(HandOffDispatch, AFailedDispatchRemovesTheHandOffAndPassesItsErrorOn) {
    const auto cache = vesk_core::cache::CacheService::in_memory();
    save_sealed_hand_off(*cache, config_, key_, "secret", 60s, label_);
    try {
        dispatch_with_hand_off(*cache, key_, [] { throw vesk_core::ServiceUnavailable("Task queue unavailable", "lost"); });
        FAIL() << "the error was swallowed";
    } catch (const vesk_core::ServiceUnavailable& error) {
        EXPECT_EQ(error.message(), "Task queue unavailable");
    }
    EXPECT_FALSE(cache->get(key_));

    save_sealed_hand_off(*cache, config_, key_, "secret", 60s, label_);
    dispatch_with_hand_off(*cache, key_, [] {});
    EXPECT_EQ(load_sealed_hand_off(*cache, config_, key_, label_), "secret");
}

TEST_F(HandOffDispatch, ARemovalThatFailsTooKeepsTheDispatchsError) {
    vesk_core::cache::CacheService cache(std::make_shared<RemovalsFail>());
    save_sealed_hand_off(cache, config_, key_, "secret", 60s, label_);
    try {
        dispatch_with_hand_off(cache, key_, [] { throw std::runtime_error("queue refused"); });
        FAIL() << "the error was swallowed";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "queue refused");
    }
}

}  // namespace
