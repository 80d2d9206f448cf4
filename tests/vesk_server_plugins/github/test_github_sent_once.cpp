// A write GitHub may have carried out is never sent again: the relay in front of the fake
// GitHub reads create_issue's POST and closes the kept connection without answering.
#include <gtest/gtest.h>

#include <string>

#include "fakes/dropping_relay.hpp"
#include "github_host.hpp"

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

}  // namespace github_sent_once_test
