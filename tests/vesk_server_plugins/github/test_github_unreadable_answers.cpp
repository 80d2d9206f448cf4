// An answer of GitHub that cannot be read is one 502, the same text on the route and the
// tool: the reader's fault and member path when the JSON itself is unreadable (100,000
// levels deep, 1e400, invalid UTF-8), the record and the member when a record cannot hold
// what parsed (an integer beyond 64 bits, a value of another type), on the GraphQL and the
// REST roads, and for the contribution readers; never the JSON library's words. An answer
// past the answer budget, as a tree or as the records a list of it would make, is that 502
// as well.
#include <gtest/gtest.h>

#include "fakes/github_fake_resources.hpp"
#include "fakes/hostile_json.hpp"
#include "github_routes_fixture.hpp"
#include "vesk_core/helpers/json_tree_cost.hpp"
#include "support/answer_tree_limit.hpp"
#include "support/log_capture.hpp"

namespace github_unreadable_answers_test {
namespace {

using github_test::GithubRoutesFixture;
using vesk_core::Json;
using vesk_test::FakeGithubGraphql;
using vesk_test::FakeGithubResources;
using vesk_test::HostileJson;

constexpr const char* kUnreadable = "GitHub's answer could not be read: ";

struct Road {
    const char* route;
    const char* tool;
    Json body;
    const char* answered_path;  // where the fake's answer comes from
};

const Road kIssue{"/get_issue", "github_get_issue_handler", Json{{"owner", "octo"}, {"repo", "hello"}, {"issue_number", 1}},
                  "/graphql"};
const Road kReleases{"/list_releases", "github_get_releases", Json{{"owner", "octo"}, {"repo", "hello"}},
                     "/repos/octo/hello/releases"};

class GithubUnreadableAnswers : public GithubRoutesFixture {
protected:
    void SetUp() override {
        host.github.graphql().add_issue("octo", "hello", FakeGithubGraphql::issue_node("octo", "hello", 1));
        host.github.resources().set_items("releases", "octo/hello",
                                          Json::array({FakeGithubResources::release_example(1, "v1.0")}));
    }

    // Arms the fake before each of the two calls, and checks both answers.
    template <class Arm>
    void expect_502(const Road& road, Arm arm, const std::string& detail) {
        arm();
        const auto answer = post(road.route, road.body);
        EXPECT_EQ(answer.status, 502) << answer.body.dump().substr(0, 300);
        EXPECT_EQ(answer.body.value("detail", std::string()), detail);
        EXPECT_EQ(answer.body.dump().find("json.exception"), std::string::npos);

        arm();
        const Json result = tool(road.tool, road.body);
        EXPECT_TRUE(result.value("isError", false)) << result.dump().substr(0, 300);
        EXPECT_EQ(result.value("structuredContent", Json::object()).value("error", std::string()), detail);
        EXPECT_EQ(result.dump().find("json.exception"), std::string::npos);
    }
};

TEST_F(GithubUnreadableAnswers, UnreadableJsonNamesTheFaultAndTheMemberOnBothRoads) {
    const std::string deep_steps = "[0][0][0][0]...[0][0][0]";
    const struct {
        const Road& road;
        const char* member;
        HostileJson kind;
        std::string detail;
    } cases[] = {
        {kIssue, "/data/repository/issue/body", HostileJson::kDeep,
         "nested deeper than 1024 levels at data.repository.issue.body" + deep_steps},
        {kIssue, "/data/repository/issue/number", HostileJson::kHugeNumber,
         "a number out of range at data.repository.issue.number"},
        {kIssue, "/data/repository/issue/number", HostileJson::kHugeNegative,
         "a number out of range at data.repository.issue.number"},
        {kIssue, "/data/repository/issue/title", HostileJson::kInvalidUtf8,
         "invalid UTF-8 at data.repository.issue.title"},
        {kReleases, "/0/body", HostileJson::kDeep, "nested deeper than 1024 levels at [0].body[0][0][0][0][0][0]...[0][0][0]"},
        {kReleases, "/0/id", HostileJson::kHugeNumber, "a number out of range at [0].id"},
        {kReleases, "/0/name", HostileJson::kInvalidUtf8, "invalid UTF-8 at [0].name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.road.route) + " " + c.member);
        expect_502(c.road, [&] { host.github.answer_hostile_json(c.road.answered_path, c.member, c.kind); },
                   kUnreadable + c.detail);
    }
}

// JSON that parses, but not into the record: both the tape road (which leaves it to the
// tree) and the tree road end in the record's refusal.
TEST_F(GithubUnreadableAnswers, AValueTheRecordCannotHoldNamesTheRecordAndTheMember) {
    const std::string too_big = "Unable to parse input string as an integer, exceeded maximum size";
    expect_502(kIssue, [&] { host.github.answer_hostile_json("/graphql", "/data/repository/issue/number",
                                                             HostileJson::kBeyond64Bits); },
               "GitHub's answer could not be read as GQLIssue: number: " + too_big);
    expect_502(kReleases, [&] { host.github.answer_hostile_json(kReleases.answered_path, "/0/id",
                                                                HostileJson::kBeyond64Bits); },
               "GitHub's answer could not be read as Release: id: " + too_big);

    Json issue = FakeGithubGraphql::issue_node("octo", "hello", 1);
    issue["title"] = Json::array({"not", "a", "title"});
    const Json answer{{"data", {{"repository", {{"issue", issue}}}}}};
    expect_502(kIssue, [&] { host.github.script("POST", "/graphql", 200, answer.dump()); },
               "GitHub's answer could not be read as GQLIssue: title: Input should be a valid string");
    Json release = FakeGithubResources::release_example(1, "v1.0");
    release["draft"] = "sometimes";
    expect_502(kReleases,
               [&] { host.github.script("GET", kReleases.answered_path, 200, Json::array({release}).dump()); },
               "GitHub's answer could not be read as Release: draft: Input should be a valid boolean, unable to "
               "interpret input");
}

TEST_F(GithubUnreadableAnswers, AnAnswerThatIsNoJsonOrNoObjectIs502Too) {
    expect_502(kIssue, [&] { host.github.script("POST", "/graphql", 200, "<html>rate limited</html>"); },
               std::string(kUnreadable) + "not JSON at the top level");
    expect_502(kIssue, [&] { host.github.script("POST", "/graphql", 200, "[1, 2]"); },
               std::string(kUnreadable) + "not an object at the top level");
}

// Its host's calls read answers within kTestAnswerTreeBytes.
class GithubTreeBounds : private vesk_test::AnswerTreeSetting, public GithubUnreadableAnswers {};

TEST_F(GithubTreeBounds, AnAnswerPastTheTreeBudgetIs502AndLongTextsUnderItPass) {
    const std::string detail = kUnreadable + std::string(vesk_test::kTestAnswerTooLarge);
    expect_502(kIssue,
               [&] { host.github.answer_hostile_json("/graphql", "/data/repository/issue/body", HostileJson::kTinyItems); },
               detail);
    expect_502(kReleases, [&] { host.github.answer_hostile_json(kReleases.answered_path, "", HostileJson::kTinyItems); },
               detail);
    // 20,000 empty items take 3 MB as a tree, but 20,000 releases far more than the budget:
    // the list is refused before it is sized, on the tape road and on the tree road (which
    // a -0 sends the answer down).
    for (const char* last : {"{}", "-0"}) {
        std::string items = "[";
        for (int i = 0; i < 20'000; ++i) items += i == 0 ? "[]" : ",{}";
        items += std::string(",") + last + "]";
        ASSERT_LT(vesk_core::helpers::json_tree_bytes(Json::parse(items)), vesk_test::kTestAnswerTreeBytes);
        expect_502(kReleases, [&] { host.github.script("GET", kReleases.answered_path, 200, items); }, detail);
    }

    host.github.answer_hostile_json("/graphql", "/data/repository/issue/body", HostileJson::kLongText);
    const auto answer = post(kIssue.route, kIssue.body);
    EXPECT_EQ(answer.status, 200) << answer.body.dump().substr(0, 300);
}

// The contribution readers take nothing GitHub answered on trust: a member missing or of
// another type is GitHub's 502 naming the record and the member, not zeros nor "not found".
TEST_F(GithubUnreadableAnswers, TheContributionReadersNameTheRecordAndTheMember) {
    host.github.add_repository("QELT-ADMIN", "hello");
    host.github.stats().set_profile("octocat", "The Octocat");
    host.github.set_organization_id("octo-org", "O_kgDOABCD");
    host.github.graphql().add_issue_contributions("octocat", "octo/hello", 1);
    const Road search{"/search_contributions", "github_search_contributions",
                      Json{{"name", "octocat"}, {"repositories", {"hello"}}, {"since", "2024-01-01"}, {"until", "2024-12-31"}},
                      nullptr};
    const Json period{{"username", "octocat"}, {"since", "2024-01-01"}, {"until", "2024-12-31"}, {"statistics", {"issue"}}};
    Json in_organization = period;
    in_organization["organization"] = "octo-org";
    const Road statistics{"/get_user_contribution_statistics", "github_get_user_contribution_statistics", period, nullptr};
    const Road organization{"/get_user_contribution_statistics", "github_get_user_contribution_statistics",
                            in_organization, nullptr};
    const std::string analysis = "Error analyzing contributions: GitHub's answer could not be read as ";
    const std::string read_as = "GitHub's answer could not be read as ";
    const std::string issues = "/data/user/contributionsCollection/issueContributionsByRepository";
    const struct {
        const Road& road;
        const char* path;
        std::string member;
        HostileJson kind;
        std::string detail;
    } cases[] = {
        {search, "/users/octocat", "", HostileJson::kList, analysis + "user: (record): Input should be an object"},
        {search, "/users/octocat", "/login", HostileJson::kWrongType, analysis + "user: login: Input should be a valid string"},
        {search, "/repos/QELT-ADMIN/hello", "/full_name", HostileJson::kList,
         analysis + "repository: full_name: Input should be a valid string"},
        {search, "/search/issues", "/total_count", HostileJson::kText,
         analysis + "issue search: total_count: Input should be a valid integer"},
        {search, "/search/issues", "/items", HostileJson::kWrongType,
         analysis + "issue search: items: Input should be a valid list"},
        {organization, "/graphql", "/data/organization", HostileJson::kText,
         read_as + "organization: organization: Input should be an object"},
        {organization, "/graphql", "/data/organization/id", HostileJson::kList,
         read_as + "organization: organization.id: Input should be a valid string"},
        {statistics, "/graphql", issues, HostileJson::kText,
         read_as + "userContributions: user.contributionsCollection.issueContributionsByRepository: Input should "
                   "be a valid list"},
        {statistics, "/graphql", issues + "/0/contributions/nodes", HostileJson::kWrongType,
         read_as + "userContributions: user.contributionsCollection.issueContributionsByRepository.contributions."
                   "nodes: Input should be a valid list"},
        {statistics, "/graphql", issues + "/0/contributions/totalCount", HostileJson::kText,
         read_as + "contributions: total_count: not an integer"},
    };
    const vesk_test::LogCapture log;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + c.member);
        expect_502(c.road, [&] { host.github.answer_hostile_json(c.path, c.member, c.kind); }, c.detail);
    }
    EXPECT_EQ(log.text().find("json.exception"), std::string::npos) << log.text();
}

}  // namespace
}  // namespace github_unreadable_answers_test
