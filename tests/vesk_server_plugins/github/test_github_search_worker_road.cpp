// The searches' worker road end to end: POST /search_issues and /search_pull_requests on
// the served plug-in with two `vesk worker` processes on Redis. The request answers
// {"is_processing": true} at once, the workers fetch through the sealed hand-off and
// deliver the payload to the callback, and the same search then answers in the request
// from the shared cache without listing anything at GitHub again.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "fakes/callback_receiver.hpp"
#include "github_host.hpp"
#include "support/child_processes.hpp"
#include "support/redis_tasks.hpp"
#include "support/services_env.hpp"
#include "support/temp_dir.hpp"
#include "vesk_core/tasks/task_app.hpp"
#include "vesk_core/tasks/task_message.hpp"

namespace github_worker_road_test {

using github_test::GithubHost;
using vesk_core::Json;
using vesk_test::FakeGithubListings;
using namespace std::chrono_literals;

TEST(GithubSearchWorkerRoad, TwoWorkersAnswerTheCallbackThenTheSameSearchIsServedFromTheCache) {
    std::string redis_url;
    VESK_REQUIRE_SERVICE("VESK_TEST_REDIS_URL", redis_url);
    // The plug-in's cache is on the Redis the workers read: the hand-off and the fetched
    // entries cross through it.
    GithubHost host({}, vesk_core::cache::CacheService::redis(redis_url));
    host.config->set_override("VESK_DATA_DIR", host.data_dir);  // the hand-off's sealing key
    const auto redis_side = vesk_test::use_redis_tasks(host.config, redis_url);

    // Names of this run only: the Redis database is shared with other tests, and the
    // fake's tokens (so the keys' digests) repeat between runs.
    const std::string owner = "o" + vesk_core::tasks::new_task_id().substr(0, 8);
    const std::string full = owner + "/alpha";
    host.github.add_repository(owner, "alpha");
    for (int i = 1; i <= 4; ++i) {
        if (i <= 3) {
            const std::string created = "2024-03-0" + std::to_string(i) + "T10:00:00Z";
            host.github.listings().add_issue(full, FakeGithubListings::issue_object(full, i, "octocat", created));
        }
        host.github.listings().add_pull(
            full, FakeGithubListings::pull_object(full, i, "hubot", "2024-05-01T00:00:00Z", "2024-05-02T00:00:00Z"));
    }
    host.github.graphql().add_issues(owner, "alpha", 3);

    std::map<std::string, std::string> env = host.github.settings();
    env["VESK_REDIS_URL"] = redis_url;
    env["VESK_TASK_PREFIX"] = redis_side.prefix;
    env["VESK_CALLBACK_ALLOWED_NETWORKS"] = "127.0.0.0/8";  // the workers deliver to the loopback receiver
    vesk_test::TempDir logs;
    const std::vector<std::string> worker{"worker", "--concurrency", "4", "--data-dir", host.data_dir};
    vesk_test::ChildProcess first(VESK_BINARY, worker, env, logs.str() + "/1.log");
    vesk_test::ChildProcess second(VESK_BINARY, worker, env, logs.str() + "/2.log");
    ASSERT_TRUE(vesk_test::wait_until([&] { return redis_side.app->ping(1s).size() >= 2; }, 20s))
        << "the workers never answered";

    vesk_test::CallbackReceiver receiver;
    struct Search {
        const char* route;
        const char* listing;  // the GitHub path the fetch tasks list
        int total;
    };
    for (const Search& search : {Search{"/search_issues", "/issues", 3}, Search{"/search_pull_requests", "/pulls", 4}}) {
        SCOPED_TRACE(search.route);
        const std::string callback = std::string("/done") + search.listing;
        const Json body{{"repositories", {full}}, {"callback_urls", {receiver.url(callback)}}};
        const std::string path = std::string("/connectors/github") + search.route;
        const auto queued = host.call("POST", path, GithubHost::master(), body);
        ASSERT_EQ(queued.status, 200) << queued.body.dump();
        EXPECT_EQ(queued.body["data"], (Json{{"is_processing", true}}));

        ASSERT_TRUE(receiver.wait_for(1, 30s, callback)) << "no payload came";
        const Json delivered = Json::parse(receiver.received(callback)[0].body);
        EXPECT_EQ(delivered["meta"]["total"], search.total) << delivered.dump();
        EXPECT_EQ(delivered["meta"]["errors"], Json::array()) << delivered.dump();
        const std::string listing = "/repos/" + full + search.listing;
        const auto listed = host.github.requests_to(listing).size();
        EXPECT_GE(listed, 1u);

        // The same search again: answered in the request from the entries the workers
        // wrote, and delivered to the callback as well.
        const auto cached = host.call("POST", path, GithubHost::master(), body);
        ASSERT_EQ(cached.status, 200) << cached.body.dump();
        EXPECT_EQ(cached.body["data"], delivered["data"]);
        EXPECT_EQ(cached.body["meta"], delivered["meta"]);
        EXPECT_EQ(host.github.requests_to(listing).size(), listed);
        ASSERT_TRUE(receiver.wait_for(2, 10s, callback));
        EXPECT_EQ(Json::parse(receiver.received(callback)[1].body), delivered);
    }
}

}  // namespace github_worker_road_test
