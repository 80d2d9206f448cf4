// One call holds at most VESK_MAX_WALK_BYTES of what GitHub's pages give it and asks
// GitHub at most VESK_MAX_CALL_REQUESTS times, however long the listings run: full pages
// without end stop after a few pages, not at the page cap.
#include <gtest/gtest.h>

#include <string>

#include "fakes/github_fake_commits.hpp"
#include "fakes/github_fake_hostile.hpp"
#include "fakes/github_fake_listings.hpp"
#include "github_host.hpp"
#include "vesk_core/tasks/make_task_app.hpp"

namespace github_walk_budget_test {
namespace {

using vesk_core::Json;
using github_test::GithubHost;

// The page whose tree would pass the bytes is refused before its tree is built, by the
// reader, which does not know the service: as the request limit's refusal, it names none.
const std::string kBytesRefused =
    "An outside service answered more than 262144 bytes for one call to hold, the limit set by VESK_MAX_WALK_BYTES; the "
    "call was stopped. Raise VESK_MAX_WALK_BYTES to serve it.";

class GithubWalkBudget : public ::testing::Test {
protected:
    GithubWalkBudget() { host.config->set_override("VESK_DATA_DIR", host.data_dir); }

    GithubHost host{{{"VESK_MAX_WALK_BYTES", "262144"}, {"VESK_MAX_CALL_REQUESTS", "40"}}};
    std::shared_ptr<vesk_core::tasks::TaskApp> app = vesk_core::tasks::make_task_app(host.config, host.cache);

    // A hundred comments of about a kilobyte each: a full page.
    static Json full_page() {
        Json page = Json::array();
        for (int i = 1; i <= 100; ++i) {
            Json comment = vesk_test::FakeGithubResources::comment_example(i, "2024-05-01T08:00:00Z", "2024-05-01T08:00:00Z");
            comment["body"] = std::string(1000, 'c');
            page.push_back(std::move(comment));
        }
        return page;
    }
};

TEST_F(GithubWalkBudget, FullPagesWithoutEndStopAtTheBytesACallMayHoldOverHttpAndMcp) {
    const std::string path = "/repos/octo/hello/issues/5/comments";
    host.github.hostile().page_rest_forever(path, full_page());
    const Json request{{"owner", "octo"}, {"repo", "hello"}, {"issue_number", 5}};
    const auto answer = host.call("POST", "/connectors/github/list_issues_comments", GithubHost::master(), request);
    EXPECT_EQ(answer.status, 502) << answer.body.dump().substr(0, 300);
    EXPECT_EQ(answer.body["detail"], kBytesRefused);
    const std::size_t over_http = host.github.requests_to(path).size();
    EXPECT_LE(over_http, 3u) << "a page of about 250 kB of tree: the second passes 256 kB";

    const Json result = host.mcp_call("github", "github_list_issues_comments", Json{{"request", request}}, github_test::kMasterKey);
    EXPECT_TRUE(result.value("isError", false)) << result.dump().substr(0, 300);
    EXPECT_NE(result.dump().find(kBytesRefused), std::string::npos);
    EXPECT_EQ(host.github.requests_to(path).size(), 2 * over_http);
}

TEST_F(GithubWalkBudget, AListingThatNeverEndsStopsAtTheRequestsOfOneCall) {
    host.github.resources().add_organization("octo-org");
    host.github.set_organization_id("octo-org", "O_1");
    host.github.hostile().page_rest_forever("/orgs/octo-org/members", Json::array({Json{{"login", "ann"}}}));
    const Json body{{"organization", "octo-org"}, {"since", "2024-01-01"}, {"until", "2024-12-31"}};
    const auto answer = host.call("POST", "/connectors/github/get_user_contribution_statistics", GithubHost::master(), body);
    EXPECT_EQ(answer.status, 502) << answer.body.dump();
    EXPECT_EQ(answer.body["detail"],
              "An outside service was asked more than 40 times for one call, the limit set by VESK_MAX_CALL_REQUESTS; "
              "the call was stopped.");
    EXPECT_LE(host.github.requests_to("/orgs/octo-org/members").size(), 40u);
}

// The commits of every pull request a commit search walks are held until the search ends:
// they count against the call's bytes too, and the budget ends the walk of every later
// pull request instead of each failing on its own.
TEST_F(GithubWalkBudget, PullRequestCommitsHeldAcrossPullRequestsStopAtTheBytesOfTheCall) {
    host.github.add_repository("octo", "alpha");
    for (int pr = 1; pr <= 10; ++pr) {
        std::vector<Json> commits;
        for (int i = 0; i < 100; ++i) {
            commits.push_back(vesk_test::FakeGithubPullCommits::commit_item(
                "sha-" + std::to_string(pr) + "-" + std::to_string(i), "alice", "Alice A", "2024-03-02T10:00:00Z",
                std::string(1000, 'm')));
        }
        host.github.pull_commits().add_pull_request("octo/alpha", pr, "open", "alice", "2024-03-02", std::move(commits));
    }
    const auto answer = host.call("POST", "/connectors/github/search_commits", GithubHost::master(),
                                  Json{{"repositories", {"octo/alpha"}}});
    const std::string text = answer.body.dump();
    EXPECT_NE(text.find(kBytesRefused), std::string::npos) << answer.status << " " << text.substr(0, 400);
    std::size_t commit_pages = 0;
    for (int pr = 1; pr <= 10; ++pr) {
        commit_pages += host.github.requests_to("/repos/octo/alpha/pulls/" + std::to_string(pr) + "/commits").size();
    }
    EXPECT_LT(commit_pages, 10u) << "pull requests after the budget ran out were still walked";
}

// A search naming no repository fans out over the default organisation's: a listing of
// small records without end keeps only their names, stops at the call's bytes, and the
// search then fetches nothing and says where the listing was cut (over HTTP and MCP).
TEST_F(GithubWalkBudget, AnOrganisationListingOfSmallRecordsWithoutEndStopsAtTheBytesAndNamesTheCut) {
    const std::string org_path = "/orgs/QELT-ADMIN/repos";
    Json page = Json::array();
    for (int i = 0; i < 100; ++i) {
        const std::string name = "repo-" + std::to_string(i);
        page.push_back(Json{{"id", i}, {"name", name}, {"full_name", "QELT-ADMIN/" + name}});
    }
    host.github.hostile().page_rest_forever(org_path, page);
    const auto check = [&](const Json& payload) {
        ASSERT_TRUE(payload.contains("meta")) << payload.dump().substr(0, 400);
        EXPECT_EQ(payload["data"], Json::array());
        EXPECT_EQ(payload["meta"]["repositories"], Json::array());
        ASSERT_EQ(payload["meta"]["errors"].size(), 1u) << payload["meta"].dump().substr(0, 600);
        const std::string cut = payload["meta"]["errors"][0].get<std::string>();
        EXPECT_EQ(cut.rfind("The listing of the organisation's repositories was stopped after ", 0), 0u) << cut;
        EXPECT_NE(cut.find("the limit set by VESK_MAX_WALK_BYTES; the call was stopped. Raise VESK_MAX_WALK_BYTES to serve "
                           "it. Searched 0 of the "),
                  std::string::npos)
            << cut;
        const std::string tail = "the call had 0 left of those VESK_MAX_CALL_REQUESTS allows.";
        EXPECT_EQ(cut.substr(cut.size() - tail.size()), tail) << cut;
    };
    const auto answer = host.call("POST", "/connectors/github/search_issues", GithubHost::master(), Json::object());
    ASSERT_EQ(answer.status, 200) << answer.body.dump().substr(0, 400);
    check(answer.body);
    // Names only are kept, about 100 bytes each beside the page being read: 256 KiB hold
    // under 3,000 of them.
    const std::size_t pages = host.github.requests_to(org_path).size();
    EXPECT_GE(pages, 10u);
    EXPECT_LE(pages, 30u);
    for (const auto& request : host.github.requests()) {
        EXPECT_EQ(request.path.rfind("/repos/", 0), std::string::npos) << "a repository was fetched after the stop";
    }

    const Json tool = host.mcp_call("github", "github_search_all_issues", Json{{"request", Json::object()}},
                                    github_test::kMasterKey);
    EXPECT_FALSE(tool.value("isError", false)) << tool.dump().substr(0, 400);
    EXPECT_NE(tool.dump().find("The listing of the organisation's repositories was stopped after "), std::string::npos)
        << tool.dump().substr(0, 400);
}

// A search fans out over no more repositories than the requests left to the call could
// fetch (the lookup and one page each), says where it cut them, and asks for no more.
TEST(GithubSearchFanOut, ASearchFansOutOverNoMoreRepositoriesThanItsRequestsCouldFetch) {
    GithubHost host{{{"VESK_MAX_CALL_REQUESTS", "40"}}};
    host.config->set_override("VESK_DATA_DIR", host.data_dir);
    const auto app = vesk_core::tasks::make_task_app(host.config, host.cache);
    for (int i = 0; i < 300; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "r%03d", i);
        host.github.add_issues("QELT-ADMIN", name, 1);
    }
    const auto answer = host.call("POST", "/connectors/github/search_issues", GithubHost::master(),
                                  Json{{"fields", {"number", "title"}}});
    ASSERT_EQ(answer.status, 200) << answer.body.dump().substr(0, 400);
    const std::size_t listing = host.github.requests_to("/orgs/QELT-ADMIN/repos").size();
    EXPECT_EQ(listing, 3u);
    const std::size_t room = 40 - listing;
    const std::size_t searched = room / 2;
    char last[32];
    std::snprintf(last, sizeof last, "r%03zu", searched - 1);
    EXPECT_EQ(answer.body["meta"]["repositories"].size(), searched);
    EXPECT_EQ(answer.body["meta"]["errors"],
              Json::array({"Searched " + std::to_string(searched) + " of the 300 repositories listed, up to `QELT-ADMIN/" +
                           last + "`; the others were not searched: each needs at least 2 outside requests, and the "
                                  "call had " + std::to_string(room) + " left of those VESK_MAX_CALL_REQUESTS allows."}))
        << answer.body["meta"].dump();
    EXPECT_LE(host.github.requests().size(), 40u);
    EXPECT_TRUE(host.github.requests_to("/repos/QELT-ADMIN/" + std::string(last) + "/issues").size() == 1u);

    // Within the requests nothing is cut and nothing is said.
    host.github.clear_requests();
    const auto named = host.call("POST", "/connectors/github/search_issues", GithubHost::master(),
                                 Json{{"repositories", {"QELT-ADMIN/r000", "QELT-ADMIN/r001"}}, {"fields", {"number"}}});
    ASSERT_EQ(named.status, 200) << named.body.dump().substr(0, 400);
    EXPECT_EQ(named.body["meta"]["errors"], Json::array());
}

// A search the process's budget stops answers 503 with its refusal (on MCP the tool's
// error), not the partial answer of a search whose own limits stopped it. Pages without end
// at the least budget: the search is stopped by the process's bytes (the one call's share of
// them, or the resident size), never by its own walk bytes, which are four times as many.
TEST(GithubSearchServerBudget, ASearchTheProcessHasNoRoomForIs503OverHttpAndMcp) {
    GithubHost host{{{"VESK_MAX_SERVER_BYTES", "64MiB"}, {"VESK_SERVER_BYTES_WAIT_SECONDS", "0"}}};
    host.config->set_override("VESK_DATA_DIR", host.data_dir);
    const auto app = vesk_core::tasks::make_task_app(host.config, host.cache);
    host.github.add_repository("octo", "alpha");
    Json issues = Json::array();
    for (int i = 1; i <= 100; ++i) {
        Json issue = vesk_test::FakeGithubListings::issue_object("octo/alpha", i, "octocat", "2024-03-01T10:00:00Z");
        issue["body"] = std::string(8000, 'b');
        issues.push_back(std::move(issue));
    }
    host.github.hostile().page_rest_forever("/repos/octo/alpha/issues", issues);
    const Json request{{"repositories", {"octo/alpha"}}, {"fields", {"number", "title"}}};
    const std::string refusal = "VESK_MAX_SERVER_BYTES";
    const auto answer = host.call("POST", "/connectors/github/search_issues", GithubHost::master(), request);
    EXPECT_EQ(answer.status, 503) << answer.body.dump().substr(0, 400);
    EXPECT_NE(answer.body.value("detail", "").find(refusal), std::string::npos) << answer.body.dump().substr(0, 400);

    const Json tool = host.mcp_call("github", "github_search_all_issues", Json{{"request", request}}, github_test::kMasterKey);
    EXPECT_TRUE(tool.value("isError", false)) << tool.dump().substr(0, 400);
    EXPECT_NE(tool.dump().find(refusal), std::string::npos) << tool.dump().substr(0, 400);
}

// Each tools/call of a JSON-RPC batch is a call with a budget of its own: thirty listings
// that never end each make their own requests, and none is refused before it sends one.
TEST(GithubBatchBudgets, ThirtyEndlessListingsInOneBatchEachMakeTheirOwnRequests) {
    GithubHost host{{{"VESK_MAX_CALL_REQUESTS", "5"}}};
    const auto path_of = [](int i) { return "/repos/octo/r" + std::to_string(i) + "/issues/5/comments"; };
    Json batch = Json::array();
    for (int i = 0; i < 30; ++i) {
        host.github.hostile().page_rest_forever(
            path_of(i), Json::array({vesk_test::FakeGithubResources::comment_example(1, "2024-05-01T08:00:00Z",
                                                                                     "2024-05-01T08:00:00Z")}));
        const Json request{{"owner", "octo"}, {"repo", "r" + std::to_string(i)}, {"issue_number", 5}};
        batch.push_back(Json{{"jsonrpc", "2.0"},
                             {"id", i},
                             {"method", "tools/call"},
                             {"params", {{"name", "github_list_issues_comments"}, {"arguments", {{"request", request}}}}}});
    }
    httplib::Client client("127.0.0.1", host.port);
    client.set_read_timeout(60, 0);
    const auto reply = client.Post("/github/mcp",
                                   {{"X-Api-Key", github_test::kMasterKey},
                                    {"Accept", "application/json, text/event-stream"},
                                    {"MCP-Protocol-Version", "2025-03-26"}},
                                   batch.dump(), "application/json");
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->status, 200) << reply->body.substr(0, 300);
    const Json answers = Json::parse(reply->body);
    ASSERT_EQ(answers.size(), 30u);
    for (int i = 0; i < 30; ++i) {
        SCOPED_TRACE(i);
        const Json& result = answers[i]["result"];
        EXPECT_TRUE(result.value("isError", false)) << result.dump().substr(0, 300);
        EXPECT_NE(result.dump().find("more than 5 times for one call, the limit set by VESK_MAX_CALL_REQUESTS"),
                  std::string::npos)
            << result.dump().substr(0, 300);
        EXPECT_EQ(host.github.requests_to(path_of(i)).size(), 5u);
    }
}

}  // namespace
}  // namespace github_walk_budget_test
