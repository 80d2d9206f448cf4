// A GitHub that answers every request with an error quoting all it was sent: a master-key
// call's answer (HTTP and MCP), REST and GraphQL alike, and the whole log hold no form of
// the server's own token; nor, in any form the service writes it, of a user's token.
#include <gtest/gtest.h>

#include "fakes/echoing_service.hpp"
#include "github_host.hpp"
#include "support/whole_log.hpp"

namespace github_test {
namespace {

TEST(GithubEchoedSecrets, AMasterKeyCallNeverGivesBackTheServersToken) {
    vesk_test::EchoingService echo;
    GithubHost host({{"GITHUB_API_URL", echo.base_url()}, {"GITHUB_GRAPHQL_URL", echo.base_url() + "/graphql"}});
    const vesk_test::NamedSecrets planted{{"GITHUB_API_KEY", host.server_token}};
    const Json repository{{"owner", "octo"}, {"repo", "hello"}};
    struct Road {
        const char* route;
        const char* tool;
    };
    const Road roads[] = {{"/list_commits", "github_get_commits"}, {"/list_issues", "github_list_issues"}};
    std::string answers;
    std::string log;
    {
        vesk_test::WholeLog whole;
        for (const auto& road : roads) {
            SCOPED_TRACE(road.route);
            const auto answer = host.call("POST", std::string("/connectors/github") + road.route, GithubHost::master(),
                                          repository);
            EXPECT_EQ(answer.status, 502);
            answers += answer.body.dump();
            const Json tool = host.mcp_call("github", road.tool, Json{{"request", repository}}, kMasterKey);
            EXPECT_TRUE(tool.value("isError", false)) << tool.dump();
            answers += tool.dump();
        }
        log = whole.text();
    }
    EXPECT_GT(echo.requests(), 0);
    // The answers still quote what GitHub said, the token hidden in it.
    EXPECT_NE(answers.find("GitHub API error 500: received "), std::string::npos) << answers;
    EXPECT_NE(answers.find("[hidden]"), std::string::npos) << answers;
    vesk_test::expect_no_secret_in(answers, planted);
    vesk_test::expect_no_secret_in(log, planted);
}

// GitHub writes what it quotes in each form a service may write (echo_forms): neither the
// server's token on a master-key call nor a linked user's token on the user's call leaves
// any form of itself or 12 consecutive characters in an answer (HTTP and MCP) or the log.
TEST(GithubEchoedSecrets, NoFormTheServiceWritesGivesBackATokenOfTheCall) {
    vesk_test::EchoingService echo;
    GithubHost host;
    ASSERT_EQ(host.link("octocat").status, 307);
    const std::string user_token = host.stored("octocat")->auth_string;
    host.config->set_override("GITHUB_API_URL", echo.base_url());
    host.config->set_override("GITHUB_GRAPHQL_URL", echo.base_url() + "/graphql");
    const vesk_test::NamedSecrets planted{{"GITHUB_API_KEY", host.server_token}, {"user token", user_token}};
    const Json repository{{"owner", "octo"}, {"repo", "hello"}};
    struct Caller {
        const char* name;
        httplib::Headers headers;
        std::string mcp_key;
    };
    const Caller callers[] = {{"master key", GithubHost::master(), kMasterKey},
                              {"user", host.user(), host.key + ":" + host.token}};
    vesk_test::expect_no_echoed_secret(
        echo,
        [&] {
            std::string answers;
            for (const auto& caller : callers) {
                SCOPED_TRACE(caller.name);
                const int before = echo.requests();
                for (const auto& [route, tool] : {std::pair{"/list_commits", "github_get_commits"},
                                                  std::pair{"/list_issues", "github_list_issues"}}) {
                    const auto answer =
                        host.call("POST", std::string("/connectors/github") + route, caller.headers, repository);
                    EXPECT_EQ(answer.status, 502) << answer.body.dump();
                    answers += vesk_test::searchable(answer.body);
                    answers += vesk_test::searchable(
                        host.mcp_call("github", tool, Json{{"request", repository}}, caller.mcp_key));
                }
                EXPECT_GT(echo.requests(), before);
            }
            return answers;
        },
        [&] { return planted; });
}

}  // namespace
}  // namespace github_test
