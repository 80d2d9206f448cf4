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
#include "github_worker_road.hpp"
#include "support/services_env.hpp"

namespace github_worker_road_test {

using github_test::GithubHost;
using vesk_core::Json;
using vesk_test::FakeGithubListings;
using namespace std::chrono_literals;

TEST(GithubSearchWorkerRoad, TwoWorkersAnswerTheCallbackThenTheSameSearchIsServedFromTheCache) {
    std::string redis_url;
    VESK_REQUIRE_SERVICE("VESK_TEST_REDIS_URL", redis_url);
    github_test::GithubWorkerRoad road(redis_url);
    GithubHost& host = road.host;
    const std::string& owner = road.owner;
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

    ASSERT_TRUE(road.start_workers()) << "the workers never answered";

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
