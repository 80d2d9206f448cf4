// Every listing that GitHub pages for us ends, whatever GitHub answers: a GraphQL
// connection that always has a next page with a fresh cursor, one whose cursors come
// round again, a REST listing whose Link always names a next page. Each stops at its
// page cap or on the cursor it met before and answers GitHub's 502 (or the error its road
// gives: a search's per-repository error, a pull request's logged one), over HTTP and MCP.
#include <gtest/gtest.h>

#include "fakes/github_fake_hostile.hpp"
#include "github_routes_fixture.hpp"
#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/http_client/page_walk.hpp"
#include "vesk_server_plugins/github/constant.hpp"
#include "vesk_server_plugins/github/helper/token_digest.hpp"

namespace github_endless_listings_test {
namespace {

using github_test::GithubRoutesFixture;
using vesk_core::Json;
using vesk_test::FakeGithubPullCommits;
namespace gh = vesk_server_plugins::github;

const std::string kRepeated = "GitHub named a page it had already given; the listing was stopped.";

std::string stopped_at(std::size_t pages) {
    return "GitHub kept answering with more pages; the listing was stopped at " + std::to_string(pages) + " pages.";
}

// A GraphQL answer with `data` and an empty pageInfo at `page_info` for the fake to fill.
Json connection_answer(Json data) { return Json{{"data", std::move(data)}}; }

Json contributions_answer(bool first_page) {
    Json contributions{{"pageInfo", Json{{"hasNextPage", true}, {"endCursor", "e1"}}},
                       {"nodes", Json::array({Json{{"issue", Json{{"number", 1}, {"state", "OPEN"}}}}})}};
    if (first_page) contributions["totalCount"] = 1;
    return connection_answer(Json{
        {"user", Json{{"contributionsCollection",
                       Json{{"issueContributionsByRepository",
                             Json::array({Json{{"repository", Json{{"owner", Json{{"login", "octo"}}}, {"name", "hello"}}},
                                               {"contributions", contributions}}})}}}}}});
}

constexpr const char* kContributionsPageInfo =
    "/data/user/contributionsCollection/issueContributionsByRepository/0/contributions/pageInfo";

class GithubEndlessListings : public GithubRoutesFixture {
protected:
    std::size_t calls_to(const std::string& path) const { return host.github.requests_to(path).size(); }

    // The issue statistics of one user, whose contributions the fake pages.
    Json statistics_body() const {
        return Json{{"username", "dev"}, {"since", "2024-01-01"}, {"until", "2024-12-31"}, {"statistics", {"issue"}}};
    }
};

TEST_F(GithubEndlessListings, AConnectionWithFreshCursorsForEverStopsAtThePageCap) {
    host.github.add_issues("octo", "alpha", 1);
    host.github.hostile().page_graphql_forever(
        "IssueProjectDetails",
        connection_answer(Json{{"repository", Json{{"issues", Json{{"nodes", Json::array({Json{{"number", 1}}})}}}}}}),
        "/data/repository/issues/pageInfo");
    const auto answer = post("/search_issues", Json{{"repositories", {"octo/alpha"}}, {"fields", {"project_details"}}});
    ASSERT_EQ(answer.status, 200) << answer.body.dump();
    EXPECT_EQ(answer.body["meta"]["errors"], Json::array({stopped_at(vesk_core::http_client::kDefaultMaxPages)}));
    EXPECT_EQ(calls_to("/graphql"), vesk_core::http_client::kDefaultMaxPages);
}

TEST_F(GithubEndlessListings, CursorsThatComeRoundAgainAre502) {
    // A sweep of a search: the repository's error.
    host.github.add_issues("octo", "alpha", 1);
    host.github.hostile().cycle_graphql_cursors(
        "IssueProjectDetails",
        connection_answer(Json{{"repository", Json{{"issues", Json{{"nodes", Json::array({Json{{"number", 1}}})}}}}}}),
        "/data/repository/issues/pageInfo", 3);
    const Json search{{"repositories", {"octo/alpha"}}, {"fields", {"project_details"}}};
    const auto searched = post("/search_issues", search);
    EXPECT_EQ(searched.body["meta"]["errors"], Json::array({kRepeated})) << searched.body.dump();
    EXPECT_EQ(calls_to("/graphql"), 4u);  // c1, c2, c3, then c1 again

    // Contributions of one repository: the statistics answer 502.
    host.github.set_graphql_answer("userContributions", contributions_answer(true));
    host.github.hostile().cycle_graphql_cursors("userContributionsPagination", contributions_answer(false),
                                                kContributionsPageInfo, 2);
    const auto statistics = post("/get_user_contribution_statistics", statistics_body());
    EXPECT_EQ(statistics.status, 502) << statistics.body.dump();
    EXPECT_EQ(statistics.body["detail"], kRepeated);
    const Json via_mcp = tool("github_get_user_contribution_statistics", statistics_body());
    EXPECT_TRUE(via_mcp.value("isError", false)) << via_mcp.dump();
    EXPECT_NE(tool_text(via_mcp).find(kRepeated), std::string::npos) << via_mcp.dump();

    // A project board: its load fails, nothing is cached.
    host.github.hostile().cycle_graphql_cursors(
        "GetProjectItems",
        connection_answer(Json{{"organization", Json{{"projectV2", Json{{"items", Json{{"nodes", Json::array()}}}}}}}}),
        "/data/organization/projectV2/items/pageInfo", 5);
    const Json board{{"organization", "octo"}, {"number", 7}};
    const auto items = post("/list_project_items", board);
    EXPECT_EQ(items.status, 502) << items.body.dump();
    EXPECT_EQ(items.body["detail"], kRepeated);
    EXPECT_TRUE(tool("github_list_project_items", board).value("isError", false));
}

TEST_F(GithubEndlessListings, APageThatRepeatsTheCursorItWasAskedWithStillEndsTheSweep) {
    host.github.set_graphql_answer("userContributions", contributions_answer(true));
    host.github.hostile().cycle_graphql_cursors("userContributionsPagination", contributions_answer(false),
                                                kContributionsPageInfo, 1);
    // e1 (first page), then c1, then c1 again: the page asked with c1 answers c1.
    const auto statistics = post("/get_user_contribution_statistics", statistics_body());
    ASSERT_EQ(statistics.status, 200) << statistics.body.dump();
    EXPECT_EQ(statistics.body["data"]["dev"]["issues_stats"]["total_contributions"], 1);
    EXPECT_EQ(calls_to("/graphql"), 3u);
}

TEST_F(GithubEndlessListings, ABoardWithoutEndStopsAtItsCap) {
    host.github.hostile().page_graphql_forever(
        "GetProjectItems",
        connection_answer(Json{{"organization", Json{{"projectV2", Json{{"items", Json{{"nodes", Json::array()}}}}}}}}),
        "/data/organization/projectV2/items/pageInfo");
    const auto items = post("/list_project_items", Json{{"organization", "octo"}, {"number", 7}});
    EXPECT_EQ(items.status, 502) << items.body.dump();
    EXPECT_EQ(items.body["detail"], stopped_at(gh::constant::MAX_PROJECT_ITEM_PAGES));
    EXPECT_EQ(calls_to("/graphql"), gh::constant::MAX_PROJECT_ITEM_PAGES);
}

TEST_F(GithubEndlessListings, ARestListingWhoseLinkAlwaysNamesANextPageStopsAtThePageCap) {
    host.github.resources().add_organization("octo-org");
    host.github.set_organization_id("octo-org", "O_1");
    host.github.hostile().page_rest_forever("/orgs/octo-org/members", Json::array({Json{{"login", "ann"}}}));
    const Json body{{"organization", "octo-org"}, {"since", "2024-01-01"}, {"until", "2024-12-31"}};
    const auto answer = post("/get_user_contribution_statistics", body);
    EXPECT_EQ(answer.status, 502) << answer.body.dump();
    EXPECT_EQ(answer.body["detail"], stopped_at(vesk_core::http_client::kDefaultMaxPages));
    EXPECT_EQ(calls_to("/orgs/octo-org/members"), vesk_core::http_client::kDefaultMaxPages);
    EXPECT_FALSE(host.cache->get(vesk_core::cache::CacheService::build_key(
        "github", "organization", "members", "octo-org", gh::helper::token_digest(host.server_token))));
}

TEST_F(GithubEndlessListings, CommentsThatNeverRunOutStopAtThePageCapOverMcp) {
    host.github.hostile().page_rest_forever("/repos/octo/hello/issues/5/comments",
                                            Json::array({vesk_test::FakeGithubResources::comment_example(
                                                1, "2024-05-01T08:00:00Z", "2024-05-01T08:00:00Z")}));
    const Json result = tool("github_list_issues_comments", Json{{"owner", "octo"}, {"repo", "hello"}, {"issue_number", 5}});
    EXPECT_TRUE(result.value("isError", false)) << result.dump();
    EXPECT_NE(tool_text(result).find(stopped_at(vesk_core::http_client::kDefaultMaxPages)), std::string::npos)
        << result.dump();
    EXPECT_EQ(calls_to("/repos/octo/hello/issues/5/comments"), vesk_core::http_client::kDefaultMaxPages);
}

TEST_F(GithubEndlessListings, ALinkThatNamesThePageAlreadyReadEndsTheListing) {
    host.github.add_repository("octo", "alpha");
    host.github.hostile().repeat_rest_next(
        "/repos/octo/alpha/issues",
        Json::array({vesk_test::FakeGithubListings::issue_object("octo/alpha", 1, "octocat", "2024-03-01T10:00:00Z")}));
    const auto answer = post("/search_issues", Json{{"repositories", {"octo/alpha"}}, {"fields", {"number", "title"}}});
    ASSERT_EQ(answer.status, 200) << answer.body.dump();
    EXPECT_EQ(answer.body["meta"]["errors"], Json::array());
    EXPECT_EQ(answer.body["meta"]["total"], 2);  // the same issue on both pages
    EXPECT_EQ(calls_to("/repos/octo/alpha/issues"), 2u);
}

TEST_F(GithubEndlessListings, APullRequestsCommitsStopAtTheirCapAndTheSearchGoesOn) {
    host.github.add_repository("octo", "alpha");
    host.github.pull_commits().add_pull_request("octo/alpha", 1, "open", "alice", "2024-03-02",
                                                {FakeGithubPullCommits::commit_item("a1", "alice", "Alice A")});
    Json page = Json::array();
    for (int i = 0; i < 100; ++i) page.push_back(FakeGithubPullCommits::commit_item("sha" + std::to_string(i), "alice", "Alice A"));
    host.github.hostile().page_rest_forever("/repos/octo/alpha/pulls/1/commits", page);
    const Json body{{"repositories", {"octo/alpha"}}};
    const auto answer = post("/search_commits", body);
    ASSERT_EQ(answer.status, 200) << answer.body.dump().substr(0, 400);
    EXPECT_EQ(answer.body["meta"]["total"], 100);  // the same hundred on every page
    EXPECT_EQ(calls_to("/repos/octo/alpha/pulls/1/commits"), gh::constant::MAX_PULL_REQUEST_COMMIT_PAGES);
}

TEST_F(GithubEndlessListings, TheContributorSearchesOwnCapOfAHundredPagesHolds) {
    host.github.add_repository("QELT-ADMIN", "hello");
    host.github.stats().set_profile("octocat", "The Octocat");
    host.github.hostile().page_rest_forever(
        "/search/issues", Json{{"total_count", 1}, {"incomplete_results", false}, {"items", Json::array({Json{{"number", 1}}})}});
    const auto answer = post("/search_contributions", Json{{"name", "octocat"},
                                                            {"repositories", {"hello"}},
                                                            {"since", "2024-01-01"},
                                                            {"until", "2024-12-31"}});
    // A search stopped at its cap is GitHub's fault, not a count of none: the first one
    // ends the call.
    ASSERT_EQ(answer.status, 502) << answer.body.dump();
    EXPECT_NE(answer.body["detail"].get<std::string>().find(stopped_at(100)), std::string::npos) << answer.body.dump();
    EXPECT_GE(calls_to("/search/issues"), 100u);
    EXPECT_LE(calls_to("/search/issues"), 101u);
}

}  // namespace
}  // namespace github_endless_listings_test
