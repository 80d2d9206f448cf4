// Page numbers and counts that a caller or GitHub chose can be anything a 64-bit integer
// holds: the page meta, the local pages and the sums of GitHub's counts are computed
// without overflowing (the sanitizer build halts on any), a total that cannot be held is
// left out rather than wrapped, and counts that add up past it are GitHub's fault.
#include <gtest/gtest.h>

#include <limits>

#include "fakes/github_fake_hostile.hpp"
#include "github_routes_fixture.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_server_plugins/auth/bearer.hpp"
#include "vesk_server_plugins/github/helper/contributions/calculators.hpp"
#include "vesk_server_plugins/github/helper/contributions/records.hpp"
#include "vesk_server_plugins/github/helper/pagination.hpp"
#include "vesk_server_plugins/github/http/cursor_meta.hpp"

namespace github_page_arithmetic_test {
namespace {

using github_test::GithubRoutesFixture;
using vesk_core::Json;
using vesk_test::FakeGithubHostile;
using vesk_test::FakeGithubResources;
namespace gh = vesk_server_plugins::github;

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

class GithubPageArithmetic : public GithubRoutesFixture {
protected:
    GithubPageArithmetic() {
        Json commits = Json::array();
        for (int i = 0; i < 35; ++i) commits.push_back(FakeGithubResources::commit_example("sha" + std::to_string(i), "m"));
        host.github.resources().set_items("commits", "a/b", commits);
    }
};

TEST_F(GithubPageArithmetic, ACallersFarPageIsAnsweredWithoutATotal) {
    const Json body{{"owner", "a"}, {"repo", "b"}, {"page", kMax}};
    const auto far = post("/list_commits", body);
    ASSERT_EQ(far.status, 200) << far.body.dump();
    EXPECT_EQ(far.body["data"], Json::array());
    EXPECT_EQ(far.body["meta"], (Json{{"page", kMax}, {"limit", 30}, {"total_page", kMax}, {"has_next", false},
                                       {"has_prev", false}}));
    const auto sent = host.github.requests_to("/repos/a/b/commits");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].query_param("page"), "9223372036854775807");

    const Json via_mcp = tool("github_get_commits", body);
    EXPECT_FALSE(via_mcp.value("isError", false)) << via_mcp.dump();
    EXPECT_EQ(via_mcp["structuredContent"]["meta"], far.body["meta"]) << via_mcp.dump();

    // The last page of the list still counts as it did.
    const auto last = post("/list_commits", Json{{"owner", "a"}, {"repo", "b"}, {"page", 2}});
    EXPECT_EQ(last.body["meta"]["total"], 35);
}

TEST_F(GithubPageArithmetic, ALastPageOfGithubsThatMakesNoSenseLeavesTheTotalOut) {
    const std::string path = "/repos/a/b/commits";
    const std::string base = "https://api.github.com/repositories/1/commits";
    const std::string page = Json::array({FakeGithubResources::commit_example("s", "m")}).dump();
    struct Case {
        std::string last;
        Json meta;
    };
    const std::vector<Case> cases = {
        {"999999999999999999",
         Json{{"page", 1}, {"limit", 30}, {"total_page", 999999999999999999}, {"has_next", true}, {"has_prev", false}}},
        {"0", Json{{"page", 1}, {"limit", 30}, {"has_next", true}, {"has_prev", false}}},
        {"-7", Json{{"page", 1}, {"limit", 30}, {"has_next", true}, {"has_prev", false}}},
    };
    for (const auto& c : cases) {
        host.github.clear_requests();
        host.github.script("GET", path, 200, page, {{"Link", FakeGithubHostile::absurd_last_link(base, c.last)}});
        const auto answer = post("/list_commits", Json{{"owner", "a"}, {"repo", "b"}});
        ASSERT_EQ(answer.status, 200) << answer.body.dump();
        EXPECT_EQ(answer.body["meta"], c.meta) << c.last;
        EXPECT_EQ(host.github.requests_to(path).size(), 1u) << "no request for a page that makes no sense";
    }
    host.github.script("GET", path, 200, page, {{"Link", FakeGithubHostile::absurd_last_link(base, "999999999999999999")}});
    const Json via_mcp = tool("github_get_commits", Json{{"owner", "a"}, {"repo", "b"}});
    EXPECT_FALSE(via_mcp["structuredContent"]["meta"].contains("total")) << via_mcp.dump();
}

TEST_F(GithubPageArithmetic, ThePageMetaCountsUpToTheLastTotalThatCanBeHeld) {
    const vesk_server_plugins::auth::BearerTokenAuthentication credential(host.server_token);
    const auto addresses = gh::http::GithubAddresses::from_config(*host.config);
    const std::int64_t fits = kMax / 100;  // (fits - 1) * 100 + 100 is the largest total for 100 a page
    struct Case {
        std::int64_t last;
        std::int64_t items;
        std::optional<std::int64_t> total;
    };
    const std::vector<Case> cases = {{fits, 100, fits * 100},
                                     {fits, kMax - (fits - 1) * 100, kMax},
                                     {fits, kMax - (fits - 1) * 100 + 1, std::nullopt},
                                     {fits + 2, 0, std::nullopt},
                                     {kMax, 0, std::nullopt}};
    for (const auto& c : cases) {
        const Json meta = gh::helper::create_github_pagination_meta({{"last", c.last}}, 100, c.last, c.items, "/x",
                                                                    Json::object(), credential, addresses);
        EXPECT_EQ(meta.contains("total") ? std::optional(meta["total"].get<std::int64_t>()) : std::nullopt, c.total)
            << c.last << " " << c.items;
        EXPECT_EQ(meta["total_page"], c.last);
    }
    EXPECT_TRUE(host.github.requests().empty());
}

TEST_F(GithubPageArithmetic, LocalPagesFarOutAreEmptyAndSayWhereTheyAre) {
    Json comments = Json::array();
    for (int i = 1; i <= 3; ++i) comments.push_back(FakeGithubResources::comment_example(i, "2024-05-01T08:00:00Z", "2024-05-01T08:00:00Z"));
    host.github.resources().set_items("comments", "a/b#5", comments);
    const Json body{{"owner", "a"}, {"repo", "b"}, {"issue_number", 5}, {"page", kMax}, {"per_page", 100}};
    const auto far = post("/list_issues_comments", body);
    ASSERT_EQ(far.status, 200) << far.body.dump();
    EXPECT_EQ(far.body["data"], Json::array());
    EXPECT_EQ(far.body["meta"], (Json{{"page", kMax}, {"limit", 100}, {"total", 3}, {"total_page", 1}, {"has_next", false},
                                       {"has_prev", true}}));
    const Json via_mcp = tool("github_list_issues_comments", body);
    EXPECT_EQ(via_mcp["structuredContent"]["meta"], far.body["meta"]) << via_mcp.dump();

    using vesk_test::FakeGithubPullCommits;
    host.github.pull_commits().add_board("octo", 7, {FakeGithubPullCommits::board_item("1", "Done")});
    const Json board{{"organization", "octo"}, {"number", 7}, {"page", kMax}, {"per_page", 100}};
    const auto items = post("/list_project_items", board);
    ASSERT_EQ(items.status, 200) << items.body.dump();
    EXPECT_EQ(items.body["data"], Json::array());
    EXPECT_EQ(items.body["meta"], (Json{{"page", kMax}, {"limit", 100}, {"total", 1}, {"total_page", 1},
                                         {"has_next", false}, {"has_prev", true}}));
    EXPECT_EQ(tool("github_list_project_items", board)["structuredContent"]["meta"], items.body["meta"]);
}

TEST_F(GithubPageArithmetic, GithubsLargestTotalCountStillGivesItsPageCount) {
    EXPECT_EQ(gh::http::GithubApiCursorMeta::page_count(kMax, 30), kMax / 30 + 1);
    EXPECT_EQ(gh::http::GithubApiCursorMeta::page_count(kMax, 1), kMax);
    EXPECT_EQ(gh::http::GithubApiCursorMeta::page_count(60, 30), 2);
    EXPECT_EQ(gh::http::GithubApiCursorMeta::page_count(61, 30), 3);
    EXPECT_EQ(gh::http::GithubApiCursorMeta::page_count(0, 30), 0);
    EXPECT_EQ(gh::http::GithubApiCursorMeta::page_count(-40, 30), 0);

    const Json repository{{"owner", Json{{"login", "octo"}}}, {"name", "hello"}};
    host.github.set_graphql_answer(
        "Issues", Json{{"data", Json{{"repository", Json{{"issues", Json{{"totalCount", kMax},
                                                                          {"pageInfo", Json{{"hasNextPage", true},
                                                                                            {"hasPreviousPage", false},
                                                                                            {"startCursor", "s"},
                                                                                            {"endCursor", "e"}}},
                                                                          {"nodes", Json::array()}}}}}}}});
    const auto listed = post("/list_issues", Json{{"owner", "octo"}, {"repo", "hello"}});
    ASSERT_EQ(listed.status, 200) << listed.body.dump();
    EXPECT_EQ(listed.body["meta"]["total"], kMax);
    EXPECT_EQ(listed.body["meta"]["total_page"], kMax / 30 + 1);
}

TEST_F(GithubPageArithmetic, CountsOfGithubsThatAddUpPastWhatCanBeHeldAre502) {
    namespace contributions = gh::helper::contributions;
    const Json entries = Json::array({Json{{"repository", "a/x"}, {"total_count", kMax}},
                                      Json{{"repository", "a/y"}, {"total_count", 1}}});
    EXPECT_THROW(contributions::calculate_commit_aggregate(entries), vesk_core::OutsideAnswerError);
    const Json reviews = Json::array({Json{{"repository", "a/x"},
                                           {"total_count", 2},
                                           {"additional_data", Json::array({Json{{"state", "APPROVED"}, {"comments", kMax}, {"number", 1}},
                                                                            Json{{"state", "APPROVED"}, {"comments", 1}, {"number", 2}}})}}});
    EXPECT_THROW(contributions::calculate_pull_request_review_aggregate(reviews), vesk_core::OutsideAnswerError);
    EXPECT_EQ(contributions::calculate_commit_aggregate(Json::array({Json{{"repository", "a/x"}, {"total_count", kMax}}}))
                  .total_contributions,
              kMax);

    contributions::ActivityContext context;
    context.update_counts("Commit", kMax - 1, "a/x");
    context.update_counts("Commit", 1, "a/y");
    EXPECT_THROW(context.update_counts("Commit", 1, "a/z"), vesk_core::OutsideAnswerError);
    EXPECT_EQ(context.count_of("Commit"), kMax);

    // Over the statistics route: GitHub's answer is unusable, a 502, on both surfaces.
    const Json repository{{"owner", Json{{"login", "a"}}}, {"name", "x"}};
    const auto element = [&](const char* name) {
        return Json{{"repository", Json{{"owner", Json{{"login", "a"}}}, {"name", name}}},
                    {"contributions", Json{{"totalCount", kMax}, {"pageInfo", Json{{"hasNextPage", false}}},
                                           {"nodes", Json::array()}}}};
    };
    host.github.set_graphql_answer(
        "userContributions",
        Json{{"data", Json{{"user", Json{{"contributionsCollection",
                                          Json{{"commitContributionsByRepository", Json::array({element("x"), element("y")})}}}}}}}});
    const Json body{{"username", "dev"}, {"since", "2024-01-01"}, {"until", "2024-12-31"}, {"statistics", {"commit"}}};
    const auto answer = post("/get_user_contribution_statistics", body);
    EXPECT_EQ(answer.status, 502) << answer.body.dump();
    EXPECT_NE(answer.body.dump().find("GitHub reported contribution totals"), std::string::npos) << answer.body.dump();
    const Json via_mcp = tool("github_get_user_contribution_statistics", body);
    EXPECT_TRUE(via_mcp.value("isError", false)) << via_mcp.dump();
    EXPECT_NE(tool_text(via_mcp).find("GitHub reported contribution totals"), std::string::npos) << via_mcp.dump();
}

}  // namespace
}  // namespace github_page_arithmetic_test
