// A caller's value in the path of a GitHub call fills its own segment and never changes
// which resource is called: "." and ".." (raw or percent-encoded) and empty parts are
// refused with 422 naming the field before GitHub is asked, over HTTP and MCP, and the
// values that are fine arrive as the one segment they are.
#include <gtest/gtest.h>

#include "github_routes_fixture.hpp"

namespace github_outbound_paths_test {
namespace {

using github_test::GithubRoutesFixture;
using vesk_core::Json;

class GithubOutboundPaths : public GithubRoutesFixture {};

const Json kPeriod{{"since", "2024-01-01"}, {"until", "2024-12-31"}};

Json with_period(Json body) {
    for (const auto& [key, value] : kPeriod.items()) body[key] = value;
    return body;
}

TEST_F(GithubOutboundPaths, ADotSegmentOrEmptyPartIsRefusedNamingItsFieldAndNothingIsSent) {
    struct Case {
        const char* route;
        Json body;
        const char* field;
    };
    const std::vector<Case> cases = {
        // Sent as GET /user/commits and GET /collaborators before.
        {"/list_commits", Json{{"owner", ".."}, {"repo", "user"}}, "owner"},
        {"/list_collaborators", Json{{"owner", ".."}, {"repo", ".."}}, "owner"},
        {"/list_releases", Json{{"owner", "octo"}, {"repo", "%2e%2E"}}, "repo"},
        {"/list_languages", Json{{"owner", "octo"}, {"repo", "."}}, "repo"},
        {"/list_contributors", Json{{"owner", ""}, {"repo", "hello"}}, "owner"},
        {"/get_weekly_commit_count", Json{{"owner", "octo"}, {"repo", "%2E"}}, "repo"},
        {"/list_issues_comments", Json{{"owner", "%2e"}, {"repo", "hello"}, {"issue_number", 1}}, "owner"},
        {"/list_issues_comments", Json{{"owner", "octo"}, {"repo", ".%2e"}, {"issue_number", 1}}, "repo"},
        {"/create_issue", Json{{"owner", ".."}, {"repo", "hello"}, {"title", "t"}}, "owner"},
        {"/search_contributions", with_period(Json{{"name", ".."}}), "name"},
        {"/search_contributions", with_period(Json{{"name", "octocat"}, {"repositories", {"octo/.."}}}), "repositories"},
        {"/get_user_contribution_statistics", with_period(Json{{"organization", ".."}}), "organization"},
        {"/search_commits", Json{{"repositories", {"octo/.."}}}, "repositories"},
        {"/search_issues", Json{{"repositories", {"../octo"}}}, "repositories"},
        {"/search_pull_requests", Json{{"repositories", {"octo/"}}}, "repositories"},
    };
    host.github.clear_requests();
    for (const auto& c : cases) {
        const auto answer = post(c.route, c.body);
        EXPECT_EQ(answer.status, 422) << c.route << " " << c.body.dump() << " " << answer.body.dump();
        ASSERT_TRUE(answer.body["detail"].is_array()) << answer.body.dump();
        EXPECT_EQ(answer.body["detail"][0]["loc"], (Json::array({"body", c.field}))) << c.route << " " << answer.body.dump();
    }
    EXPECT_TRUE(host.github.requests().empty()) << host.github.requests().front().path;

    for (const auto& [name, request, field] :
         {std::tuple{"github_get_commits", Json{{"owner", ".."}, {"repo", "user"}}, "owner"},
          std::tuple{"github_get_collaborators", Json{{"owner", "octo"}, {"repo", "%2E%2e"}}, "repo"},
          std::tuple{"github_search_contributions", with_period(Json{{"name", "."}}), "name"}}) {
        const Json result = tool(name, request);
        EXPECT_TRUE(result.value("isError", false)) << name << " " << result.dump();
        EXPECT_NE(tool_text(result).find(field), std::string::npos) << name << " " << result.dump();
    }
    EXPECT_TRUE(host.github.requests().empty());
}

TEST_F(GithubOutboundPaths, ValuesThatAreFineArriveAsOneSegmentEach) {
    struct Case {
        const char* route;
        Json body;
        const char* path;
    };
    const std::vector<Case> cases = {
        {"/list_commits", Json{{"owner", "a b"}, {"repo", "c/d"}}, "/repos/a%20b/c%2Fd/commits"},
        // Three dots are a name like any other; a percent sign is the caller's, encoded.
        {"/list_collaborators", Json{{"owner", "..."}, {"repo", "%2e%2e%2e"}}, "/repos/.../%252e%252e%252e/collaborators"},
        {"/list_releases", Json{{"owner", "o"}, {"repo", "..x"}}, "/repos/o/..x/releases"},
        {"/list_issues_comments", Json{{"owner", "o"}, {"repo", "r"}, {"issue_number", -5}}, "/repos/o/r/issues/-5/comments"},
    };
    for (const auto& c : cases) {
        host.github.clear_requests();
        post(c.route, c.body);
        const auto sent = host.github.requests();
        ASSERT_FALSE(sent.empty()) << c.route;
        EXPECT_EQ(sent.front().path, c.path) << c.route;
    }

    host.github.clear_requests();
    tool("github_get_commits", Json{{"owner", "a b"}, {"repo", "c/d"}});
    ASSERT_FALSE(host.github.requests().empty());
    EXPECT_EQ(host.github.requests().front().path, "/repos/a%20b/c%2Fd/commits");
}

}  // namespace
}  // namespace github_outbound_paths_test
