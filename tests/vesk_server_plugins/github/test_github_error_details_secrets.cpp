// GitHub's GraphQL errors reach the caller as a list of objects beside "detail": a message
// quoting the server's own token, at any depth of that list, is answered with the token
// hidden, the rest of what GitHub said kept.
#include <gtest/gtest.h>

#include "github_host.hpp"
#include "support/whole_log.hpp"

namespace github_test {
namespace {

TEST(GithubErrorDetailsSecrets, AGraphqlErrorQuotingTheServersTokenIsAnsweredWithItHidden) {
    GithubHost host;
    const vesk_test::NamedSecrets planted{{"GITHUB_API_KEY", host.server_token}};
    const std::string quoted = "Resource not accessible by token " + host.server_token;
    host.github.set_graphql_answer(
        "Issues", Json{{"data", nullptr},
                       {"errors", Json::array({Json{{"type", "FORBIDDEN"},
                                                    {"message", quoted},
                                                    {"extensions", Json{{"seen", Json::array({quoted})}}}}})}});
    const Json request{{"owner", "octo"}, {"repo", "hello"}};
    std::string log;
    Answer answer;
    {
        vesk_test::WholeLog whole;
        answer = host.call("POST", "/connectors/github/list_issues", GithubHost::master(), request);
        log = whole.text();
    }
    const std::string text = answer.body.dump();
    ASSERT_TRUE(answer.body.contains("details")) << text;
    EXPECT_EQ(answer.body["details"][0]["message"], "Resource not accessible by token [hidden]") << text;
    EXPECT_EQ(answer.body["details"][0]["extensions"]["seen"][0], "Resource not accessible by token [hidden]");
    vesk_test::expect_no_secret_in(text, planted);
    vesk_test::expect_no_secret_in(log, planted);
}

}  // namespace
}  // namespace github_test
