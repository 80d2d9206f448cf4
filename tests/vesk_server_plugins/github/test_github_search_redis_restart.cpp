// A background search whose tasks share one call's budget across the served plug-in and two
// `vesk worker` processes (4 threads each) on a Redis of its own (append-only file, fsync
// always), which is killed 1 s into the call and started again on its file 13 s in. Every
// listing pages without end and GitHub answers after 200 ms, so the call's tasks spend all
// that VESK_MAX_CALL_REQUESTS allows: while Redis is away each process spends only its share
// of what remained, and what it spent reaches the counts once Redis is back, so the tasks
// that run then go on from the true total. GitHub sees at most twice the budget.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "fakes/callback_receiver.hpp"
#include "github_worker_road.hpp"
#include "support/child_processes.hpp"
#include "support/temp_dir.hpp"
#include "vesk_core/redis/redis_client.hpp"

namespace github_search_redis_restart_test {

using github_test::GithubHost;
using vesk_core::Json;
using namespace std::chrono_literals;

constexpr std::size_t kLimit = 120;
constexpr int kRepositories = 20;

std::size_t github_requests(const GithubHost& host) {
    std::size_t count = 0;
    for (const auto& request : host.github.requests()) count += request.path.rfind("/repos/", 0) == 0 ? 1 : 0;
    return count;
}

TEST(GithubSearchRedisRestart, KeepsTheCallWithinTwiceItsRequests) {
    vesk_test::TempDir dir;
    vesk_test::RedisServer redis(dir.str());
    github_test::GithubWorkerRoad road(redis.url(), {{"VESK_MAX_CALL_REQUESTS", std::to_string(kLimit)}});
    GithubHost& host = road.host;
    Json repositories = Json::array();
    Json page = Json::array();
    for (int i = 1; i <= 100; ++i) {
        page.push_back(vesk_test::FakeGithubListings::issue_object(road.owner + "/r0", i, "octocat", "2024-03-01T10:00:00Z"));
    }
    for (int i = 0; i < kRepositories; ++i) {
        const std::string name = "r" + std::to_string(i);
        host.github.add_repository(road.owner, name);
        host.github.hostile().page_rest_forever("/repos/" + road.owner + "/" + name + "/issues", page);
        repositories.push_back(road.owner + "/" + name);
    }
    ASSERT_TRUE(road.start_workers()) << "the workers never answered";
    host.github.set_latency(200ms);
    host.github.clear_requests();

    vesk_test::CallbackReceiver receiver;
    const auto queued = host.call("POST", "/connectors/github/search_issues", GithubHost::master(),
                                  Json{{"repositories", repositories}, {"callback_urls", {receiver.url("/done")}}});
    ASSERT_EQ(queued.status, 200) << queued.body.dump();
    ASSERT_EQ(queued.body["data"], (Json{{"is_processing", true}}));
    const auto called = std::chrono::steady_clock::now();
    std::this_thread::sleep_until(called + 1s);
    const std::size_t before_the_kill = github_requests(host);
    redis.kill();
    std::this_thread::sleep_until(called + 13s);
    const std::size_t while_away = github_requests(host) - before_the_kill;
    redis.start();

    // Every repository's task ends (at the budget) and the aggregation delivers its payload.
    EXPECT_TRUE(receiver.wait_for(1, 25s, "/done")) << "no payload came";
    std::this_thread::sleep_for(500ms);  // nothing more goes out after it
    const std::size_t seen = github_requests(host);
    // Every request reached the call's count, those sent while Redis was away among them.
    vesk_core::redis::RedisConnection redis_now(vesk_core::redis::RedisUrl::parse(redis.url()), 2s);
    const auto keys = redis_now.command({"KEYS", road.redis_side.prefix + ":budget:*"});
    ASSERT_EQ(keys.elements.size(), 1u);
    const std::size_t counted = std::stoul(redis_now.command({"HGET", keys.elements[0].str, "requests"}).str);
    std::printf("GitHub saw %zu requests of one call at VESK_MAX_CALL_REQUESTS=%zu: %zu before Redis was killed, "
                "%zu while it was away; %zu counted\n",
                seen, kLimit, before_the_kill, while_away, counted);
    EXPECT_LE(seen, 2 * kLimit);
    EXPECT_GT(seen, before_the_kill + while_away) << "the tasks that ran once Redis was back went on";
    EXPECT_GE(counted, seen);
}

}  // namespace github_search_redis_restart_test
