// The commit search answers the same on each of its three roads, over HTTP and MCP: the
// worker road (two `vesk worker` processes on Redis, the answer reaching the callback),
// the cache road (the same search again), and the in-request road (no worker left, the
// entries gone). Every record holds the selection plus "pr_number", "pr_state" and
// "repository", and each author is counted with the sorted list of their repositories.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fakes/callback_receiver.hpp"
#include "github_worker_road.hpp"
#include "support/services_env.hpp"
#include "vesk_server_plugins/github/entities/commit.hpp"
#include "vesk_server_plugins/github/helper/token_digest.hpp"

namespace github_commit_roads_test {

using github_test::GithubHost;
using vesk_core::Json;
using vesk_test::FakeGithubPullCommits;
using namespace std::chrono_literals;

constexpr const char* kInProgress = "Commit search is being processed in the background";

// Each repository: #1 (a1, shared), #2 (shared, b1), #3 (c1); "shared" is recorded once.
void seed_repository(vesk_test::FakeGithubServer& github, const std::string& owner, const std::string& name) {
    github.add_repository(owner, name);
    const std::string full = owner + "/" + name;
    auto& pulls = github.pull_commits();
    pulls.add_pull_request(full, 1, "closed", "alice", "2024-03-02",
                           {FakeGithubPullCommits::commit_item(full + "-a1", "alice", "Alice A"),
                            FakeGithubPullCommits::commit_item(full + "-shared", "alice", "Alice A")});
    pulls.add_pull_request(full, 2, "open", "alice", "2024-03-10",
                           {FakeGithubPullCommits::commit_item(full + "-shared", "alice", "Alice A"),
                            FakeGithubPullCommits::commit_item(full + "-b1", "bob", "Bob B")});
    pulls.add_pull_request(full, 3, "open", "alice", "2024-04-20",
                           {FakeGithubPullCommits::commit_item(full + "-c1", "alice", "Alice A")});
}

struct Selection {
    const char* name;
    std::optional<std::vector<std::string>> fields;
    std::vector<std::string> members;  // of every record, in this order
};

// The searches' answer as the route gives it, and as the callback got it, both split into
// (records, meta).
struct RoadAnswer {
    Json records;
    Json meta;
};

RoadAnswer from_callback(const Json& body) {
    const Json& answer = body.at("data").at(0);
    return {answer.at("commits"),
            Json{{"repositories", answer.at("repositories")},
                 {"total", answer.at("total_commits")},
                 {"author_summary", answer.contains("author_commit_counts") ? answer.at("author_commit_counts") : Json(nullptr)},
                 {"errors", body.at("data").at(1)}}};
}

class CommitSearchRoads {
public:
    CommitSearchRoads(GithubHost& host, vesk_test::CallbackReceiver& receiver, std::vector<std::string> repositories)
        : host_(host), receiver_(receiver), repositories_(std::move(repositories)) {}

    // One search over HTTP or MCP with its own callback path: the answer's data and meta
    // (the in-progress answer as data, with null meta).
    RoadAnswer search(bool over_mcp, const Selection& selection, const std::string& callback) {
        Json body{{"repositories", repositories_}, {"callback_urls", {receiver_.url(callback)}}};
        if (selection.fields) body["fields"] = *selection.fields;
        Json answer;
        if (over_mcp) {
            const Json result = host_.mcp_call("github", "github_search_commits", Json{{"request", body}},
                                               github_test::kMasterKey);
            EXPECT_FALSE(result.value("isError", false)) << result.dump();
            answer = result.at("structuredContent");
        } else {
            const auto posted = host_.call("POST", "/connectors/github/search_commits", GithubHost::master(), body);
            EXPECT_EQ(posted.status, 200) << posted.body.dump();
            answer = posted.body;
        }
        if (answer.at("data").contains("message")) return {answer.at("data"), nullptr};
        return {answer.at("data"), answer.at("meta")};
    }

    Json delivered(const std::string& callback) {
        EXPECT_TRUE(receiver_.wait_for(1, 60s, callback)) << "nothing reached " << callback;
        const auto bodies = receiver_.received(callback);
        return bodies.empty() ? Json() : Json::parse(bodies.at(0).body);
    }

    // The entries of the search's repositories go, so the next search collects again.
    void forget_entries() {
        const std::string digest = vesk_server_plugins::github::helper::token_digest(host_.server_token);
        for (const auto& repository : repositories_) {
            host_.cache->delete_key(
                vesk_server_plugins::github::entities::CommitSearchContext{repository, {}, {}, {}, false}.cache_key(digest));
        }
    }

    std::size_t searches_at_github() const { return host_.github.requests_to("/search/issues").size(); }

private:
    GithubHost& host_;
    vesk_test::CallbackReceiver& receiver_;
    std::vector<std::string> repositories_;
};

void expect_records(const RoadAnswer& answer, const Selection& selection, const std::vector<std::string>& repositories) {
    ASSERT_TRUE(answer.records.is_array()) << answer.records.dump();
    ASSERT_EQ(answer.records.size(), 8u) << answer.records.dump();
    for (const Json& record : answer.records) {
        std::vector<std::string> members;
        for (const auto& [member, value] : record.items()) members.push_back(member);
        EXPECT_EQ(members, selection.members) << record.dump();
        EXPECT_TRUE(record.at("pr_number").is_number_integer()) << record.dump();
    }
    // Sorted, not in the order the search named them.
    const Json both = Json::array({repositories[1], repositories[0]});
    EXPECT_EQ(answer.meta.at("author_summary"),
              (Json{{"Alice A", {{"total_items", 6}, {"repositories", both}}},
                    {"Bob B", {{"total_items", 2}, {"repositories", both}}}}))
        << answer.meta.dump();
    EXPECT_EQ(answer.meta.at("total"), 8);
    EXPECT_EQ(answer.meta.at("errors"), Json::array());
}

TEST(GithubCommitSearchRoads, TheWorkerTheCacheAndTheRequestAnswerTheSameRecordsAndCounts) {
    std::string redis_url;
    VESK_REQUIRE_SERVICE("VESK_TEST_REDIS_URL", redis_url);
    github_test::GithubWorkerRoad road(redis_url);
    GithubHost& host = road.host;
    // "zeta" comes first, so sorted repositories differ from the search's order.
    const std::vector<std::string> repositories{road.owner + "/zeta", road.owner + "/alpha"};
    seed_repository(host.github, road.owner, "zeta");
    seed_repository(host.github, road.owner, "alpha");
    ASSERT_TRUE(road.start_workers()) << "the workers never answered";

    vesk_test::CallbackReceiver receiver;
    CommitSearchRoads roads(host, receiver, repositories);
    const Selection selections[] = {
        {"sha and author_name", std::vector<std::string>{"sha", "author_name"},
         {"sha", "author_name", "pr_number", "pr_state", "repository"}},
        {"no selection", std::nullopt,
         {"sha", "message", "author_name", "author_email", "author_date", "html_url", "repository", "pr_number", "pr_state"}},
    };
    // Each selection over HTTP and over MCP, under a tag of its own for the callbacks.
    const auto each_case = [&](const char* road_name, const auto& check) {
        for (int s = 0; s < 2; ++s) {
            for (const bool over_mcp : {false, true}) {
                SCOPED_TRACE(std::string(selections[s].name) + (over_mcp ? " over MCP, " : " over HTTP, ") + road_name);
                check(selections[s], over_mcp, std::to_string(s) + (over_mcp ? "/mcp" : "/http"));
            }
        }
    };
    // Tag -> the worker road's answer, as the callback got it.
    std::map<std::string, Json> worker_bodies;

    each_case("the workers, then the cache", [&](const Selection& selection, bool over_mcp, const std::string& tag) {
        roads.forget_entries();
        const auto searched = roads.searches_at_github();
        const RoadAnswer queued = roads.search(over_mcp, selection, "/worker/" + tag);
        EXPECT_EQ(queued.records, (Json{{"message", kInProgress}, {"repositories", repositories}}));
        const Json body = roads.delivered("/worker/" + tag);
        const RoadAnswer from_workers = from_callback(body);
        expect_records(from_workers, selection, repositories);
        EXPECT_EQ(roads.searches_at_github(), searched + 2);  // one walk per repository
        worker_bodies[tag] = body;

        const RoadAnswer cached = roads.search(over_mcp, selection, "/cache/" + tag);
        EXPECT_EQ(roads.searches_at_github(), searched + 2);
        EXPECT_EQ(cached.records, from_workers.records);
        EXPECT_EQ(cached.meta, from_workers.meta);
        EXPECT_EQ(roads.delivered("/cache/" + tag), body);
    });

    // No worker left: the request collects itself.
    ASSERT_TRUE(road.stop_workers()) << "a worker still answers";
    each_case("in the request", [&](const Selection& selection, bool over_mcp, const std::string& tag) {
        roads.forget_entries();
        const auto searched = roads.searches_at_github();
        const RoadAnswer here = roads.search(over_mcp, selection, "/request/" + tag);
        EXPECT_EQ(roads.searches_at_github(), searched + 2);
        const RoadAnswer from_workers = from_callback(worker_bodies[tag]);
        EXPECT_EQ(here.records, from_workers.records);
        EXPECT_EQ(here.meta, from_workers.meta);
        EXPECT_EQ(roads.delivered("/request/" + tag), worker_bodies[tag]);
    });
}

}  // namespace github_commit_roads_test
