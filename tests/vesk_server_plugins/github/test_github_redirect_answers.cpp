// A redirect from GitHub's REST API is not followed and is no success: the caller gets 502
// naming GitHub's status, over HTTP and MCP, whether the call reads or writes, and the host
// the redirect names is never called.
#include <gtest/gtest.h>

#include "fakes/redirect_target.hpp"
#include "github_routes_fixture.hpp"

namespace github_redirect_answers_test {
namespace {

using github_test::GithubRoutesFixture;
using vesk_core::Json;

// Adds nothing to the shared fixture; the name only groups the test.
class GithubRedirectAnswers : public GithubRoutesFixture {};

TEST_F(GithubRedirectAnswers, ARestRedirectIsA502NamingItsStatusAndIsNotFollowed) {
    // Every case puts an address of this server in its Location header, so a client that followed
    // one would leave a request recorded here.
    vesk_test::RedirectTarget elsewhere;
    const Json repository{{"owner", "octo"}, {"repo", "hello"}};
    const Json issue{{"owner", "octo"}, {"repo", "hello"}, {"title", "Found a bug"}};
    const struct {
        const char* route;
        const char* tool;
        Json body;
        const char* method;
        const char* path;
        int status;
    } cases[] = {
        {"/list_languages", "github_get_languages", repository, "GET", "/repos/octo/hello/languages", 301},
        {"/list_languages", "github_get_languages", repository, "GET", "/repos/octo/hello/languages", 302},
        {"/create_issue", "github_create_issue_handler", issue, "POST", "/repos/octo/hello/issues", 307},
        {"/create_issue", "github_create_issue_handler", issue, "POST", "/repos/octo/hello/issues", 308},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.route) + " " + std::to_string(c.status));
        // Cases share paths: without this the 302 round would count the two requests of the 301
        // round as well, and the check for two would see four.
        host.github.clear_requests();
        const std::map<std::string, std::string> moved{{"Location", elsewhere.url(c.path)}};
        // For the first case this reads "GitHub API error 301: moved": the caller's status is 502,
        // so GitHub's own survives only in the text.
        const std::string text = "GitHub API error " + std::to_string(c.status) + ": moved";
        host.github.script(c.method, c.path, c.status, R"({"message": "moved"})", moved);
        const auto answer = post(c.route, c.body);
        EXPECT_EQ(answer.status, 502);
        EXPECT_EQ(answer.body.value("detail", std::string()), text);

        // Scripted once more so that the MCP call meets the same redirect as the HTTP call.
        host.github.script(c.method, c.path, c.status, R"({"message": "moved"})", moved);
        const Json result = tool(c.tool, c.body);
        EXPECT_TRUE(result.value("isError", false));
        EXPECT_NE(tool_text(result).find(text), std::string::npos) << tool_text(result);
        // One request from the route and one from the tool; a retry against the same path would
        // raise the count.
        EXPECT_EQ(host.github.requests_to(c.path).size(), 2u);
    }
    EXPECT_TRUE(elsewhere.requests().empty());
}

}  // namespace
}  // namespace github_redirect_answers_test
