// A write GitHub may have carried out is never sent again: the relay in front of the fake
// GitHub reads create_issue's POST and closes the kept connection without answering.
#include <gtest/gtest.h>

#include <string>

#include "fakes/dropping_relay.hpp"
#include "github_host.hpp"
#include "vesk_server_plugins/auth/bearer.hpp"
#include "vesk_server_plugins/github/http/github_error.hpp"
#include "vesk_server_plugins/github/http/graphql_call.hpp"

namespace github_sent_once_test {

using github_test::GithubHost;
using vesk_core::Json;

constexpr const char* kLost =
    "closed the connection before answering; the request may have been carried out";

class GithubDroppedWrite : public ::testing::Test {
protected:
    GithubDroppedWrite() { relay.forward_to(host.github.port()); }

    github_test::Answer post(const std::string& route, const Json& body) {
        return host.call("POST", "/connectors/github" + route, GithubHost::master(), body);
    }
    // A read first, so the write rides the connection it left kept.
    void warm() {
        post("/list_languages", Json{{"owner", "octo"}, {"repo", "hello"}});
        ASSERT_EQ(relay.connections(), 1u);
    }

    vesk_test::DroppingRelay relay{"POST /repos/octo/hello/issues"};
    GithubHost host{{{"GITHUB_API_URL", relay.base_url()}}};
};

TEST_F(GithubDroppedWrite, CreateIssueOverHttpIsReadOnceAndAnswers502) {
    warm();
    const auto created = post("/create_issue", Json{{"owner", "octo"}, {"repo", "hello"}, {"title", "Found a bug"}});
    EXPECT_EQ(created.status, 502) << created.body.dump();
    EXPECT_NE(created.body.value("detail", std::string()).find(kLost), std::string::npos) << created.body.dump();
    EXPECT_EQ(relay.matching_reads(), 1u);
    EXPECT_EQ(relay.carried_before_drop(), 1u) << "the write rode the read's connection";
    EXPECT_TRUE(host.github.requests_to("/repos/octo/hello/issues").empty()) << "the issue was asked for twice";
}

TEST_F(GithubDroppedWrite, CreateIssueOverMcpIsReadOnceAndIsAnError) {
    warm();
    const Json result = host.mcp_call("github", "github_create_issue_handler",
                                      Json{{"request", Json{{"owner", "octo"}, {"repo", "hello"}, {"title", "T"}}}},
                                      github_test::kMasterKey);
    EXPECT_TRUE(result.value("isError", false)) << result.dump();
    EXPECT_NE(result.dump().find(kLost), std::string::npos) << result.dump();
    EXPECT_EQ(relay.matching_reads(), 1u);
    EXPECT_EQ(relay.carried_before_drop(), 1u);
    EXPECT_TRUE(host.github.requests_to("/repos/octo/hello/issues").empty());
}

// GitHub's issue and pull-request documents start with their fragments and are queries:
// one lost on a kept connection is sent again on a new one, and one answered 502 is asked
// again.
constexpr const char* kReadRoutes[] = {"/list_issues", "/list_pull_requests"};

class GithubDroppedRead : public ::testing::Test {
protected:
    GithubDroppedRead() {
        relay.forward_to(host.github.port());
        host.github.graphql().add_issues("octo", "hello", 3);
        host.github.graphql().add_pull_requests("octo", "hello", 2);
    }
    // A REST read first, so the query rides the connection it left kept.
    void warm() {
        host.call("POST", "/connectors/github/list_languages", GithubHost::master(), kRepository);
        ASSERT_EQ(relay.connections(), 1u);
    }

    const Json kRepository{{"owner", "octo"}, {"repo", "hello"}};
    vesk_test::DroppingRelay relay{"POST /graphql"};
    GithubHost host{{{"GITHUB_API_URL", relay.base_url()}, {"GITHUB_GRAPHQL_URL", relay.base_url() + "/graphql"}}};
};

TEST_F(GithubDroppedRead, ListIssuesOverHttpIsSentAgainAndAnswers200) {
    warm();
    const auto listed = host.call("POST", "/connectors/github/list_issues", GithubHost::master(), kRepository);
    EXPECT_EQ(listed.status, 200) << listed.body.dump();
    EXPECT_EQ(listed.body["data"].size(), 3u) << listed.body.dump();
    EXPECT_EQ(relay.matching_reads(), 2u) << "the query was read, dropped and read again";
    EXPECT_EQ(relay.carried_before_drop(), 1u) << "the query rode the kept connection";
    EXPECT_EQ(host.github.requests_to("/graphql").size(), 1u);
}

TEST_F(GithubDroppedRead, ListPullRequestsOverMcpIsSentAgainAndAnswers) {
    warm();
    const Json result =
        host.mcp_call("github", "github_list_pull_requests", Json{{"request", kRepository}}, github_test::kMasterKey);
    EXPECT_FALSE(result.value("isError", false)) << result.dump();
    EXPECT_EQ(relay.matching_reads(), 2u);
    EXPECT_EQ(relay.carried_before_drop(), 1u);
    EXPECT_EQ(host.github.requests_to("/graphql").size(), 1u);
}

TEST(GithubReadAnswered502, IsAskedAgain) {
    GithubHost host;
    host.github.graphql().add_issues("octo", "hello", 3);
    host.github.graphql().add_pull_requests("octo", "hello", 2);
    for (const char* route : kReadRoutes) {
        SCOPED_TRACE(route);
        host.github.clear_requests();
        host.github.script("POST", "/graphql", 502, R"({"message": "Bad gateway"})");
        const auto listed = host.call("POST", std::string("/connectors/github") + route, GithubHost::master(),
                                      Json{{"owner", "octo"}, {"repo", "hello"}});
        EXPECT_EQ(listed.status, 200) << listed.body.dump();
        EXPECT_EQ(host.github.requests_to("/graphql").size(), 2u);
    }
}

// A GraphQL query only reads, so GitHub's client lets it be sent again on a new
// connection; a mutation, like a REST write, is sent once.
TEST(GithubGraphqlDroppedOnce, AQueryIsSentAgainAndAMutationIsNot) {
    vesk_test::FakeGithubServer github;
    github.add_user("octocat", 583231);
    const vesk_server_plugins::auth::BearerTokenAuthentication credential(github.issue_token("octocat"));
    struct Case {
        const char* document;
        std::size_t reads;
        bool answered;
    };
    for (const Case c : {Case{"query Viewer { viewer { login } }", 2, true},
                         Case{"# a comment first\n{ viewer { login } }", 2, true},
                         Case{"fragment U on User { login }\nquery Viewer { viewer { ...U } }", 2, true},
                         Case{"mutation AddStar { addStar(input: {starrableId: \"R_1\"}) { clientMutationId } }", 1, false},
                         Case{"fragment S on Starrable { id }\nmutation AddStar { addStar(input: {starrableId: \"R_1\"}) "
                              "{ starrable { ...S } } }",
                              1, false}}) {
        SCOPED_TRACE(c.document);
        vesk_test::DroppingRelay relay("POST /graphql", github.port());
        vesk_server_plugins::github::http::GithubAddresses addresses;
        addresses.api_url = relay.base_url();
        addresses.graphql_url = relay.base_url() + "/graphql";
        ASSERT_GT(vesk_core::http_client::send({.url = relay.base_url() + "/user"}).status, 0);  // a kept connection
        if (c.answered) {
            EXPECT_EQ(vesk_server_plugins::github::http::send_github_gql(credential, c.document, Json::object(), addresses).status,
                      200);
        } else {
            EXPECT_THROW(vesk_server_plugins::github::http::send_github_gql(credential, c.document, Json::object(), addresses),
                         vesk_core::http_client::ClosedBeforeAnswer);
        }
        EXPECT_EQ(relay.matching_reads(), c.reads);
        EXPECT_EQ(relay.carried_before_drop(), 1u);
    }
}

// A mutation answered 502 is not asked again, fragments first or not.
TEST(GithubGraphqlDroppedOnce, AMutationAnswered502IsSentOnce) {
    vesk_test::FakeGithubServer github;
    github.add_user("octocat", 583231);
    const vesk_server_plugins::auth::BearerTokenAuthentication credential(github.issue_token("octocat"));
    vesk_server_plugins::github::http::GithubAddresses addresses;
    addresses.api_url = github.base_url();
    addresses.graphql_url = github.base_url() + "/graphql";
    github.script("POST", "/graphql", 502, R"({"message": "Bad gateway"})");
    const std::string mutation = "fragment S on Starrable { id }\nmutation AddStar { addStar(input: {starrableId: \"R_1\"}) "
                                 "{ starrable { ...S } } }";
    try {
        vesk_server_plugins::github::http::send_github_gql(credential, mutation, Json::object(), addresses);
        ADD_FAILURE() << "a 502 is no answer";
    } catch (const vesk_server_plugins::github::http::GithubApiError& error) {
        EXPECT_EQ(error.github_status(), 502);
    }
    EXPECT_EQ(github.requests_to("/graphql").size(), 1u);
}

}  // namespace github_sent_once_test
