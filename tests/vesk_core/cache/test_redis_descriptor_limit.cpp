// A Redis connect the process has no descriptor for is the server's passing state: the
// cache (and with it every OAuth2 state) and the task queue answer 503 naming the
// open-file limit with Retry-After, never "Cache unavailable" or "Task queue unavailable",
// and work again once descriptors are free.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/child_processes.hpp"
#include "support/descriptors_taken.hpp"
#include "support/temp_dir.hpp"
#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_core/redis/redis_client.hpp"
#include "vesk_core/tasks/redis_engine.hpp"
#include "vesk_core/tasks/task_settings.hpp"

namespace {

void expect_refused_for_the_limit(const std::function<void()>& call) {
    try {
        call();
        ADD_FAILURE() << "the call went through without a descriptor";
    } catch (const vesk_core::ServerBusy& busy) {
        EXPECT_EQ(busy.status_code(), 503);
        EXPECT_EQ(busy.retry_after_seconds(), 1u);
        const std::string text = busy.what();
        EXPECT_NE(text.find("open-file limit (512 descriptors) and cannot open a connection to Redis now; try again "
                            "in 1 s."),
                  std::string::npos)
            << text;
    } catch (const std::exception& other) {
        ADD_FAILURE() << "not the limit's refusal: " << other.what();
    }
}

TEST(RedisAtTheDescriptorLimit, TheCacheAndTheQueueAre503NamingTheLimitUntilDescriptorsAreFree) {
    if (!std::filesystem::exists("/usr/bin/redis-server")) GTEST_SKIP() << "no redis-server";
    vesk_test::TempDir dir;
    vesk_test::RedisServer server(dir.str());
    // Pools that hold no connection yet, as after a restart or past their idle ones.
    const auto cache = vesk_core::cache::CacheService::redis(server.url());
    vesk_core::tasks::RedisEngine queue(vesk_core::redis::RedisPool::create(server.url()),
                                        vesk_core::tasks::TaskSettings{});
    {
        const vesk_test::DescriptorsTaken taken;
        expect_refused_for_the_limit([&] { cache->set("state", "s", std::chrono::seconds(60)); });
        expect_refused_for_the_limit([&] { (void)cache->get("state"); });
        expect_refused_for_the_limit([&] { (void)queue.result("no-such-task"); });
    }
    cache->set("state", "s", std::chrono::seconds(60));
    EXPECT_EQ(cache->get("state"), "s");
    EXPECT_FALSE(queue.result("no-such-task").has_value());
}

}  // namespace
