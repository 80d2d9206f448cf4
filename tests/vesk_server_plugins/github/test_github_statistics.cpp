// Contribution statistics: the calculators, the similarity ratio, breakdown pruning, and
// the metrics routes over HTTP and MCP against the fake GitHub.
#include <gtest/gtest.h>

#include "github_host.hpp"
#include "vesk_server_plugins/github/helper/contributions/calculators.hpp"
#include "vesk_server_plugins/github/helper/contributions/matching.hpp"
#include "vesk_server_plugins/github/routes/metrics.hpp"

namespace github_statistics_test {
namespace {

using vesk_core::Json;
namespace contributions = vesk_server_plugins::github::helper::contributions;
using vesk_server_plugins::github::routes::GithubMetricsRoutes;

TEST(GithubSimilarity, MatchesTheGestaltRatioWithTheInputFirst) {
    struct Case {
        const char* first;
        std::string second;
        double ratio;
    };
    // Expected values: difflib.SequenceMatcher(None, a.lower(), b.lower()).ratio().
    const std::vector<Case> cases = {
        {"tide", "diet", 0.25},
        {"diet", "tide", 0.5},
        {"abcdefghij", "abcdefgxyz", 0.7},
        {"abcdefghij", "abcdefghiz", 0.9},
        {"", "", 1.0},
        {"abc", "xyz", 0.0},
        {"OctoCat", "octocat", 1.0},
        {"Mona Lisa", "monalisa", 0.9411764705882353},
        // 200 characters or more: "a" and "b" are popular and seed no block.
        {"abababq", std::string(150, 'a') + std::string(60, 'b') + "qab", 0.02727272727272727},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(contributions::similarity_ratio(c.first, c.second), c.ratio) << c.first << " / " << c.second.size();
    }
}

TEST(GithubSimilarity, CandidatesAreTheTenBestAtLeastLowThresholdTiesInListingOrder) {
    std::vector<Json> members;
    for (int i = 0; i < 12; ++i) members.push_back(Json{{"login", "octo" + std::to_string(i % 10)}});
    members.push_back(Json{{"id", 9}});  // no login
    members.push_back(Json{{"login", "zzzz"}});
    const auto best = contributions::find_similar_usernames(members, "octo");
    ASSERT_EQ(best.size(), 10u);
    // All tie; the first ten listed stay, in listing order.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(best[i].login, "octo" + std::to_string(i));
}

struct CalculatorCase {
    const char* name;
    Json entries;
    Json expected;
};

Json plain_of(const char* kind, const Json& entries) {
    const std::string k = kind;
    if (k == "commit") return vesk_server_plugins::handler::model::to_json(contributions::calculate_commit_aggregate(entries));
    if (k == "issue") return vesk_server_plugins::handler::model::to_json(contributions::calculate_issue_aggregate(entries));
    if (k == "pull_request") {
        return vesk_server_plugins::handler::model::to_json(contributions::calculate_pull_request_aggregate(entries));
    }
    return vesk_server_plugins::handler::model::to_json(contributions::calculate_pull_request_review_aggregate(entries));
}

TEST(GithubCalculators, EachKindSumsItsEntriesInKeyOrder) {
    const std::vector<CalculatorCase> cases = {
        {"commit",
         Json::parse(R"([{"repository":"a/x","total_count":5,"additional_data":[{"number":1,"state":"OPEN"}]},
                         {"repository":"a/x","total_count":2}])"),
         Json::parse(R"({"total_contributions":7,"total_repositories":2,"breakdown":[
                         {"repository":"a/x","count":5},{"repository":"a/x","count":2}]})")},
        {"issue",
         Json::parse(R"([{"repository":"a/x","total_count":9,"additional_data":[
                           {"number":1,"state":"OPEN"},
                           {"number":2,"state":"CLOSED","state_reason":"COMPLETED"},
                           {"number":3,"state":"CLOSED","state_reason":"NOT_PLANNED"},
                           {"number":4,"state":"CLOSED","state_reason":"DUPLICATE"},
                           {"number":5,"state":"CLOSED","state_reason":null},
                           {"number":6,"state":"closed"}]},
                         {"repository":"a/y","total_count":1,"additional_data":null}])"),
         Json::parse(R"({"total_contributions":10,"total_repositories":2,"breakdown":[
             {"repository":"a/x","count":9,"count_open":1,"count_closed":4,"count_duplicated":1,"count_completed":1,
              "count_not_planned":1,"issue_numbers":[1,2,3,4,5,6]},
             {"repository":"a/y","count":1,"count_open":0,"count_closed":0,"count_duplicated":0,"count_completed":0,
              "count_not_planned":0,"issue_numbers":[]}],
             "total_open_issues":1,"total_closed_issues":4,"total_duplicated_issues":1,"total_completed_issues":1,
             "total_not_planned_issues":1})")},
        {"pull_request",
         Json::parse(R"([{"repository":"a/x","total_count":3,"additional_data":[
                           {"number":7,"state":"MERGED"},{"number":8,"state":"CLOSED"},{"number":9,"state":"OPEN"}]}])"),
         Json::parse(R"({"total_contributions":3,"total_repositories":1,"breakdown":[
             {"repository":"a/x","count":3,"count_merged":1,"count_closed":1,"count_open":1,"pull_request_numbers":[7,8,9]}],
             "total_open_pull_requests":1,"total_closed_pull_requests":1,"total_merged_pull_requests":1})")},
        {"pull_request_review",
         Json::parse(R"([{"repository":"a/x","total_count":5,"additional_data":[
                           {"number":7,"state":"APPROVED","comments":1},{"number":7,"state":"CHANGES_REQUESTED","comments":2},
                           {"number":8,"state":"DISMISSED","comments":0},{"number":9,"state":"PENDING","comments":0},
                           {"number":9,"state":"COMMENTED","comments":4}]}])"),
         Json::parse(R"({"total_contributions":5,"total_repositories":1,"breakdown":[
             {"repository":"a/x","count":5,"comments":7,"approvals":1,"rejections":1,"dismissed_reviews":1,
              "pending_reviews":1,"pull_request_numbers":[7,7,8,9,9]}],
             "total_comments":7,"total_approvals":1,"total_rejections":1,"total_dismissed_reviews":1,
             "total_pending_reviews":1})")},
    };
    for (const auto& c : cases) {
        const Json got = plain_of(c.name, c.entries);
        EXPECT_EQ(got.dump(), c.expected.dump()) << c.name;  // dump compares the key order too
    }
    EXPECT_THROW(contributions::calculate_issue_aggregate(
                     Json::parse(R"([{"repository":"a/x","total_count":1,"additional_data":[{"number":1,"state":"CLOSED"}]}])")),
                 vesk_core::VeskException);
}

TEST(GithubMetricsPruning, FlagsDropBreakdownsOrEmptyTheirNumberLists) {
    const Json stats = Json::parse(R"({"issues_stats":{"total_contributions":1,"breakdown":[
        {"repository":"a/x","count":1,"issue_numbers":[4],"nested":{"k":1}},[1],3]},"commits_stats":null})");
    EXPECT_EQ(GithubMetricsRoutes::exclude_breakdowns(stats, true).dump(),
              R"({"issues_stats":{"total_contributions":1,"breakdown":[{"repository":"a/x","count":1,"issue_numbers":[]},3]},"commits_stats":null})");
    EXPECT_EQ(GithubMetricsRoutes::exclude_breakdowns(stats, false).dump(),
              R"({"issues_stats":{"total_contributions":1},"commits_stats":null})");
    EXPECT_EQ(GithubMetricsRoutes::exclude_breakdowns(Json(5), true), Json(5));
}

class GithubMetrics : public ::testing::Test {
protected:
    github_test::Answer post(const std::string& route, const Json& body) {
        return host.call("POST", "/connectors/github" + route, github_test::GithubHost::master(), body);
    }
    github_test::GithubHost host;
};

TEST_F(GithubMetrics, RepositoryStatisticsCarryGithubsStatus) {
    host.github.stats().set_statistics("octo/hello", "contributors",
                                       vesk_test::FakeGithubStats::contributor_activity_example(), 1);
    const Json repo{{"owner", "octo"}, {"repo", "hello"}};
    const auto computing = post("/get_all_contributor_commit_activity", repo);
    EXPECT_EQ(computing.status, 202);
    EXPECT_EQ(computing.body, (Json{{"data", nullptr}, {"meta", nullptr}}));
    const auto ready = post("/get_all_contributor_commit_activity", repo);
    EXPECT_EQ(ready.status, 200);
    EXPECT_EQ(ready.body["data"][0]["total"], 135);

    host.github.stats().set_no_statistics("octo/hello", "participation");
    const auto none = post("/get_weekly_commit_count", repo);
    EXPECT_EQ(none.status, 204);

    host.github.stats().set_statistics("octo/hello", "commit_activity", Json::array());
    const auto empty = post("/get_the_last_year_of_commit_activity", repo);
    EXPECT_EQ(empty.status, 200);
    EXPECT_EQ(empty.body["data"], Json::array());

    // A name fills one path segment: "/" and "?" travel encoded.
    const auto odd = post("/get_weekly_commit_count", Json{{"owner", "a/b?c"}, {"repo", "hello"}});
    EXPECT_EQ(odd.status, 404);
    EXPECT_FALSE(host.github.requests_to("/repos/a%2Fb%3Fc/hello/stats/participation").empty());
}

TEST_F(GithubMetrics, StatisticsAreKeyedByLoginInTheGivenOrderOnce) {
    host.github.graphql().add_issue_contributions("hubot", "octo/hello", 2);
    host.github.graphql().add_issue_contributions("octocat", "octo/hello", 1);
    const auto answer = post("/get_user_contribution_statistics",
                             Json{{"username", Json::array({"hubot", "octocat", "hubot"})},
                                  {"since", "2024-01-01"},
                                  {"until", "2024-12-31"},
                                  {"statistics", Json::array({"issue"})}});
    ASSERT_EQ(answer.status, 200) << answer.body.dump();
    const Json& data = answer.body["data"];
    ASSERT_EQ(data.size(), 2u);
    EXPECT_EQ(data.begin().key(), "hubot");
    EXPECT_TRUE(data["hubot"]["commits_stats"].is_null());
    EXPECT_EQ(data["hubot"]["issues_stats"]["total_contributions"], 2);
    // Detailed breakdown excluded by default: numbers emptied, records kept.
    EXPECT_EQ(data["hubot"]["issues_stats"]["breakdown"][0]["issue_numbers"], Json::array());
}

TEST_F(GithubMetrics, RefusalsComeBeforeGithubIsAsked) {
    struct Case {
        Json body;
        int status;
        const char* text;
    };
    const std::vector<Case> cases = {
        {Json::object(), 400, "Either username or organization must be provided"},
        {Json{{"username", "octocat"}, {"until", "2024-12-31"}}, 400, "since is required"},
        {Json{{"username", "octocat"}, {"since", "2024-01-01"}}, 400, "until is required"},
        {Json{{"username", "octocat"}, {"since", nullptr}, {"until", "2024-12-31"}}, 422, "since"},
        {Json{{"username", "octocat"}, {"since", "2024-01-01"}, {"until", "2024-12-31"}, {"statistics", Json::array({"ISSUE"})}},
         422, "statistics"},
    };
    host.github.clear_requests();
    for (const auto& c : cases) {
        const auto answer = post("/get_user_contribution_statistics", c.body);
        EXPECT_EQ(answer.status, c.status) << c.body.dump() << " " << answer.body.dump();
        EXPECT_NE(answer.body.dump().find(c.text), std::string::npos) << answer.body.dump();
    }
    EXPECT_TRUE(host.github.requests_to("/graphql").empty());
}

TEST_F(GithubMetrics, LoginsKeepTheirCaseAndOrganisationsAnswerTheirMembers) {
    host.github.resources().add_organization("octo-org");
    host.github.stats().set_members("octo-org", {"OctoCat", "MonaLisa"});
    host.github.set_organization_id("octo-org", "O_kgDOABCD");
    host.github.graphql().add_issue_contributions("OctoCat", "octo/hello", 1);
    host.github.graphql().add_issue_contributions("MonaLisa", "octo/hello", 2);
    const auto answer = post("/get_user_contribution_statistics",
                             Json{{"organization", "octo-org"},
                                  {"since", "2024-01-01"},
                                  {"until", "2024-12-31"},
                                  {"exclude_breakdown", true}});
    ASSERT_EQ(answer.status, 200) << answer.body.dump();
    const Json& data = answer.body["data"];
    ASSERT_EQ(data.size(), 2u) << data.dump();
    EXPECT_EQ(data.begin().key(), "OctoCat");
    EXPECT_TRUE(data.contains("MonaLisa"));
    // The records below the logins are still converted, and no breakdown is left.
    EXPECT_TRUE(data["OctoCat"].contains("issues_stats"));
    EXPECT_EQ(data.dump().find("breakdown"), std::string::npos);

    // An unknown organisation is GitHub's refusal, not empty statistics.
    const auto unknown = post("/get_user_contribution_statistics",
                              Json{{"organization", "no-such-org"}, {"since", "2024-01-01"}, {"until", "2024-12-31"}});
    EXPECT_EQ(unknown.status, 404) << unknown.body.dump();
}

TEST_F(GithubMetrics, ContributorsSendAnonOnlyWhenTrue) {
    host.github.stats().set_contributors("octo/hello", Json::array({Json{{"login", "octocat"}, {"contributions", 32}}}),
                                         Json::array({Json{{"type", "Anonymous"}, {"email", "a@example.com"}}}));
    struct Case {
        Json anon;
        std::size_t count;
        const char* query_anon;
    };
    const std::vector<Case> cases = {{Json(), 1, ""}, {Json(false), 1, ""}, {Json(true), 2, "true"}};
    for (const auto& c : cases) {
        host.github.clear_requests();
        Json body{{"owner", "octo"}, {"repo", "hello"}};
        if (!c.anon.is_null()) body["anon"] = c.anon;
        const auto answer = post("/list_contributors", body);
        ASSERT_EQ(answer.status, 200) << answer.body.dump();
        EXPECT_EQ(answer.body["data"].size(), c.count) << body.dump();
        const auto sent = host.github.requests_to("/repos/octo/hello/contributors");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].query_param("anon").value_or(""), c.query_anon) << body.dump();
    }
}

TEST_F(GithubMetrics, ContributionSearchAnswersFailuresWithTheirStatus) {
    host.github.add_repository("QELT-ADMIN", "hello");
    host.github.stats().set_profile("octocat", "The Octocat");
    host.github.stats().set_commit_count("QELT-ADMIN/hello", "octocat", 3);
    const Json period{{"since", "2024-01-01"}, {"until", "2024-12-31"}};
    const auto body = [&](const char* name, Json extra = Json::object()) {
        Json out = period;
        out["name"] = name;
        out["repositories"] = Json::array({"hello"});
        for (auto it = extra.begin(); it != extra.end(); ++it) out[it.key()] = it.value();
        return out;
    };

    const auto found = post("/search_contributions", body("octocat"));
    ASSERT_EQ(found.status, 200) << found.body.dump();
    EXPECT_EQ(found.body["data"]["username"], "octocat");
    EXPECT_EQ(found.body["data"]["total_commits"], 3);
    EXPECT_EQ(found.body["data"]["user_display_name"], "The Octocat");

    struct Case {
        Json body;
        int status;
        const char* text;
    };
    const std::vector<Case> cases = {
        {body("nobody-here"), 404,
         "Could not find GitHub user with name, username, or email: nobody-here. Please check the input and try again."},
        {body("octocat", Json{{"since", "last tuesday"}}), 400, "Error analyzing contributions: "},
        {body("octocat", Json{{"until", ""}}), 400, "Error analyzing contributions: "},
    };
    for (const auto& c : cases) {
        const auto answer = post("/search_contributions", c.body);
        EXPECT_EQ(answer.status, c.status) << c.body.dump() << " " << answer.body.dump();
        EXPECT_NE(answer.body.value("detail", Json()).dump().find(c.text), std::string::npos) << answer.body.dump();
    }
}

TEST_F(GithubMetrics, OverMcpA202IsNoError) {
    host.github.stats().set_statistics("octo/hello", "participation", vesk_test::FakeGithubStats::participation_example(), 1);
    const auto key = std::string(github_test::kMasterKey) + ":" + host.token;
    const Json arguments{{"request", Json{{"owner", "octo"}, {"repo", "hello"}}}};
    const auto computing = host.mcp_call("github", "github_get_weekly_commit_counts", arguments, key);
    EXPECT_FALSE(computing.value("isError", false)) << computing.dump();
    const auto ready = host.mcp_call("github", "github_get_weekly_commit_counts", arguments, key);
    EXPECT_NE(ready.dump().find("\"all\""), std::string::npos) << ready.dump();
}

}  // namespace
}  // namespace github_statistics_test
