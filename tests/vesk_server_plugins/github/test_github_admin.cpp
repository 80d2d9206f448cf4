// POST /admin/revoke_integrations over HTTP and MCP: master keys only, every grant
// revoked, then every record deleted at once; a revocation without answer keeps the
// records it could not settle.
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <sstream>

#include "github_host.hpp"
#include "vesk_core/log/log.hpp"

namespace github_test {
namespace {

// Drives the admin revocation against a fake GitHub and checks it from three sides: the answer the
// caller gets, the grant deletions the fake received, and the records left in the store. The tests
// start from the same three linked records; some then script the fake's replies to the grant
// DELETE before calling the route or its MCP tool. The log capture also has to exist before the
// call, since it sees only what is written while it is attached.
const std::string kGrant = std::string("/applications/") + vesk_test::FakeGithubServer::kClientId + "/grant";

// What the admin route logs while it lives.
class AdminLog {
public:
    // Members are built in declaration order, so text_ already exists when sink_ takes a reference
    // to it; moving sink_ above text_ would break that.
    AdminLog() : logger_(vesk_core::log::get("vesk_server_plugins.github.routes.admin")),
                 sink_(std::make_shared<spdlog::sinks::ostream_sink_mt>(text_)) {
        logger_->sinks().push_back(sink_);
        // The old level is read before it is changed, so the destructor can put it back for
        // whoever uses this named logger next.
        level_ = logger_->level();
        logger_->set_level(spdlog::level::info);
    }
    ~AdminLog() {
        // The logger outlives this object and holds its own share of the sink, which writes into
        // text_. Without the removal, a later log line would write into a destroyed stream.
        auto& sinks = logger_->sinks();
        sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
        logger_->set_level(level_);
    }
    std::string text() const { return text_.str(); }

private:
    std::shared_ptr<spdlog::logger> logger_;
    std::ostringstream text_;
    std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
    spdlog::level::level_enum level_;
};

class GithubAdmin : public ::testing::Test {
protected:
    // Three accounts of two users of two clients.
    void link_three() {
        // The first two accounts go through the link route, which ends in a redirect. The third is
        // written straight to the store under another client and user, with a token issued by the
        // fake so that GitHub knows it as well.
        ASSERT_EQ(host.link("octocat").status, 307);
        ASSERT_EQ(host.link("hubot").status, 307);
        other = host.new_caller("second-client", true, "bob@example.com");
        vesk_core::store::ThirdPartyIntegrationAuth record;
        record.client_id = other.client_id;
        record.user_id = other.user_id;
        record.connector = "github";
        record.user_identifier = "monalisa";
        record.auth_string = host.github.issue_token("monalisa");
        host.store.third_party_integration_service->create_integration(record);
    }
    std::size_t stored_count() const {
        return host.store.third_party_integration_service->get_integrations_by_connector("github").size();
    }
    Answer revoke(const httplib::Headers& headers) {
        return host.call("POST", "/connectors/github/admin/revoke_integrations", headers);
    }

    GithubHost host;
    vesk_test::HostCaller other;
};

TEST_F(GithubAdmin, OnlyAMasterKeyRevokesAndDeletesEveryGrant) {
    link_three();
    const auto refused = revoke(host.user());
    EXPECT_EQ(refused.status, 401);
    EXPECT_EQ(refused.body["detail"], "you are not allowed to access this endpoint");
    // The refusal comes before any work: GitHub has seen no grant deletion.
    EXPECT_TRUE(host.github.requests_to(kGrant).empty());

    // Taken before the call because the store is empty afterwards, and the tokens are still needed
    // to ask the fake whether each one is dead.
    const auto tokens = host.store.third_party_integration_service->get_integrations_by_connector("github");
    const AdminLog log;
    const auto done = revoke(GithubHost::master());
    EXPECT_EQ(done.status, 200);
    EXPECT_EQ(done.body, (Json{{"data", {{"result", "ok"}}}, {"meta", nullptr}}));
    EXPECT_EQ(host.github.requests_to(kGrant).size(), 3u);
    for (const auto& record : tokens) EXPECT_FALSE(host.github.is_token_active(record.auth_string));
    EXPECT_EQ(stored_count(), 0u);
    // The sink is attached at info level, so empty text means this logger wrote nothing at info or
    // above during a clean run.
    EXPECT_EQ(log.text(), "");

    // With the store now empty, a repeated call gets a result text of its own instead of "ok".
    EXPECT_EQ(revoke(GithubHost::master()).body["data"]["result"], "no integrations found");
}

TEST_F(GithubAdmin, RefusedRevocationsAreLoggedAndTheirRecordsStillDeleted) {
    link_three();
    const auto records = host.store.third_party_integration_service->get_integrations_by_connector("github");
    // The log checks below need this: the text must hold the user id of records[2] and must not
    // hold that of records[0], which cannot both be true if the ids are equal.
    ASSERT_NE(records[0].user_id, records[2].user_id);
    // Scripted replies are used in order, one for each grant deletion: 404 for records[0], 204 for
    // records[1], 422 for records[2]. Only the 422 is expected in the log; a 404 passes silently,
    // like a success.
    host.github.script("DELETE", kGrant, 404, R"({"message": "Not Found"})");
    host.github.script("DELETE", kGrant, 204, "");
    host.github.script("DELETE", kGrant, 422, R"({"message": "Validation Failed"})");
    const AdminLog log;
    EXPECT_EQ(revoke(GithubHost::master()).body["data"]["result"], "ok");
    EXPECT_EQ(stored_count(), 0u);
    const std::string text = log.text();
    EXPECT_NE(text.find("Failed to revoke integration for " + records[2].user_id + ": GitHub API error 422"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find(records[0].user_id), std::string::npos);
    // One newline means one logged line, so records[1] added nothing either.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
    // The failure line names the user but must not carry the token.
    EXPECT_EQ(text.find(records[2].auth_string), std::string::npos);
}

TEST_F(GithubAdmin, ARevocationWithoutAnswerDeletesOnlyTheSettledRecords) {
    link_three();
    const auto records = host.store.third_party_integration_service->get_integrations_by_connector("github");
    // The first record is settled by the 204, then the connection is cut on the second and the run
    // stops. That makes two requests, and 3 - 1 = 2 records left, neither of them records[0].
    host.github.script("DELETE", kGrant, 204, "");
    host.github.cut_connection("DELETE", kGrant);
    const auto failed = revoke(GithubHost::master());
    EXPECT_EQ(failed.status, 502);
    EXPECT_EQ(host.github.requests_to(kGrant).size(), 2u);  // the third is not attempted
    const auto left = host.store.third_party_integration_service->get_integrations_by_connector("github");
    ASSERT_EQ(left.size(), 2u);
    for (const auto& record : left) EXPECT_NE(record.id, records[0].id);
}

TEST_F(GithubAdmin, OverMcpTheKeyPartOfTheCallersKeyDecides) {
    link_three();
    // The caller's key has the form key:token. Both calls in this test send the same token and
    // differ only before the colon, so that part alone explains the different outcomes.
    const auto refused = host.mcp_call("github", "github_revoke_integrations", Json::object(), host.key + ":" + host.token);
    EXPECT_TRUE(refused.value("isError", false)) << refused.dump();
    EXPECT_NE(refused.dump().find("you are not allowed to access this endpoint"), std::string::npos);
    // The refused call left all three records, which also gives the second call something to
    // delete.
    EXPECT_EQ(stored_count(), 3u);

    const auto done = host.mcp_call("github", "github_revoke_integrations", Json::object(),
                                    std::string(kMasterKey) + ":" + host.token);
    EXPECT_NE(done.dump().find("\"ok\""), std::string::npos) << done.dump();
    EXPECT_EQ(stored_count(), 0u);
}

}  // namespace
}  // namespace github_test
