// A 2xx without content is no answer to a route that needs GitHub's object or list: the
// created issue, the languages, an issue, a pull request, a listing. Each such route
// answers 502 naming the status, over HTTP and MCP alike, and so does JSON of another kind
// than the route reads (`null` among them); a route that expects no content (the
// statistics GitHub has not computed) still answers it.
#include <gtest/gtest.h>

#include <string>

#include "github_routes_fixture.hpp"

namespace github_answers_without_content_test {
namespace {

using github_test::GithubRoutesFixture;
using vesk_core::Json;

// Scripts one unusable GitHub reply at a time, calls the route or tool that would read it, and
// checks the error text: "detail" over HTTP, "error" inside structuredContent over MCP. A table
// pairs the two names of an operation with the GitHub request it makes and a body that gets it
// that far. The reply has to be scripted under exactly that method and path before the call, and
// one script serves one call. Some tests pick table rows by index, so the order of the rows
// matters.
struct Road {
    const char* route;
    const char* tool;
    const char* method;
    const char* answered_path;
    Json body;
};

const Json kRepository{{"owner", "octo"}, {"repo", "hello"}};

// The body is taken by value, so the shared kRepository stays as it is: adding "title" yields a
// new object with owner, repo and title.
Json with(Json body, const char* name, Json value) {
    body[name] = std::move(value);
    return body;
}

// Rows 0, 1, 2, 4, 5 and 6 are used by index further down, so add new rows at the end. The last
// four share POST /graphql, so a scripted reply must be used up by its own call before the next
// row scripts another.
const Road kRoads[] = {
    {"/create_issue", "github_create_issue_handler", "POST", "/repos/octo/hello/issues",
     with(kRepository, "title", "Found a bug")},
    {"/list_languages", "github_get_languages", "GET", "/repos/octo/hello/languages", kRepository},
    {"/list_releases", "github_get_releases", "GET", "/repos/octo/hello/releases", kRepository},
    {"/list_contributors", "github_get_contributors", "GET", "/repos/octo/hello/contributors", kRepository},
    {"/list_collaborators", "github_get_collaborators", "GET", "/repos/octo/hello/collaborators", kRepository},
    {"/get_issue", "github_get_issue_handler", "POST", "/graphql", with(kRepository, "issue_number", 1)},
    {"/list_issues", "github_list_issues", "POST", "/graphql", kRepository},
    {"/get_pull", "github_get_pull", "POST", "/graphql", with(kRepository, "pull_number", 1)},
    {"/list_pull_requests", "github_list_pull_requests", "POST", "/graphql", kRepository},
};

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class GithubAnswersWithoutContent : public GithubRoutesFixture {};

TEST_F(GithubAnswersWithoutContent, ARouteThatNeedsGithubsAnswerIs502On204) {
    for (const Road& road : kRoads) {
        SCOPED_TRACE(road.route);
        host.github.script(road.method, road.answered_path, 204, "");
        const auto answer = post(road.route, road.body);
        EXPECT_EQ(answer.status, 502) << answer.body.dump();
        // A missing "detail" reads as an empty string, so the check fails with a readable
        // difference instead of throwing.
        EXPECT_EQ(answer.body.value("detail", std::string()), "GitHub answered 204 with no content");
    }
}

TEST_F(GithubAnswersWithoutContent, AnEmpty200IsNoAnswerEither) {
    // Same route as the first row but with status 200: the empty body is what counts, not the code
    // 204, and the text names the status actually received.
    host.github.script("POST", "/repos/octo/hello/issues", 200, "");
    const auto answer = post("/create_issue", with(kRepository, "title", "Found a bug"));
    EXPECT_EQ(answer.status, 502) << answer.body.dump();
    EXPECT_EQ(answer.body.value("detail", std::string()), "GitHub answered 200 with no content");
}

TEST_F(GithubAnswersWithoutContent, OverMcpTheToolIsAnErrorWithTheSameText) {
    // One row of each sort of request: a REST POST, a REST GET and a GraphQL POST.
    for (const Road& road : {kRoads[0], kRoads[1], kRoads[6]}) {
        SCOPED_TRACE(road.tool);
        host.github.script(road.method, road.answered_path, 204, "");
        const Json result = tool(road.tool, road.body);
        EXPECT_TRUE(result.value("isError", false)) << result.dump();
        EXPECT_EQ(result.value("structuredContent", Json::object()).value("error", std::string()),
                  "GitHub answered 204 with no content");
    }
}

TEST_F(GithubAnswersWithoutContent, JsonOfAnotherKindIsNoAnswerOverHttpAndMcp) {
    // The ending depends on what the route reads. Rows 0 and 1 take an object or a list, rows 2
    // and 4 only a list, rows 5 and 6 only an object. So "{}" is refused for the releases and "[]"
    // for the GraphQL issue listing, though both are valid JSON.
    const std::string unreadable = "GitHub's answer could not be read: ";
    const struct {
        const Road& road;
        const char* body;
        std::string detail;
    } cases[] = {
        {kRoads[0], "null", unreadable + "not an object or a list at the top level"},
        {kRoads[1], "null", unreadable + "not an object or a list at the top level"},
        {kRoads[2], "null", unreadable + "not a list at the top level"},
        {kRoads[2], "{}", unreadable + "not a list at the top level"},
        {kRoads[4], "\"none\"", unreadable + "not a list at the top level"},
        {kRoads[5], "null", unreadable + "not an object at the top level"},
        {kRoads[6], "[]", unreadable + "not an object at the top level"},
    };
    for (const auto& c : cases) {
        // Row 2 appears twice with different bodies, so the trace names the body as well as the
        // route.
        SCOPED_TRACE(std::string(c.road.route) + " answered " + c.body);
        host.github.script(c.road.method, c.road.answered_path, 200, c.body);
        const auto answer = post(c.road.route, c.road.body);
        EXPECT_EQ(answer.status, 502) << answer.body.dump();
        EXPECT_EQ(answer.body.value("detail", std::string()), c.detail);

        // The HTTP call above used up the first script, so the same reply is scripted again for
        // the MCP call.
        host.github.script(c.road.method, c.road.answered_path, 200, c.body);
        const Json result = tool(c.road.tool, c.road.body);
        EXPECT_TRUE(result.value("isError", false)) << result.dump();
        EXPECT_EQ(result.value("structuredContent", Json::object()).value("error", std::string()), c.detail);
    }
}

TEST_F(GithubAnswersWithoutContent, StatisticsGithubHasNotComputedStillAnswer204) {
    // The same empty 204 that fails the routes above is passed through here as the route's own
    // status.
    host.github.script("GET", "/repos/octo/hello/stats/participation", 204, "");
    EXPECT_EQ(post("/get_weekly_commit_count", kRepository).status, 204);
}

}  // namespace
}  // namespace github_answers_without_content_test
