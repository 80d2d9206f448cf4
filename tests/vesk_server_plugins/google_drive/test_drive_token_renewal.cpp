// Renewed Google access tokens are shared by the requests of an account: after the
// stored token expires, a run of calls makes one grant and reuses its token, so does a
// burst of calls at once, and the stored integration stays as it was.
#include <gtest/gtest.h>

#include <future>
#include <vector>

#include "drive_host.hpp"
#include "support/whole_log.hpp"

namespace drive_test {
namespace {

constexpr const char* kSecretKey = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";

class DriveTokenRenewal : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(host.link(), 307);
        host.google.clear_requests();
    }
    // The stored token past its expiry, and refused by Google.
    Json expire_stored_token() {
        auto record = *host.stored("ada@example.com", "google_drive");
        Json form = Json::parse(record.auth_string);
        form["expiry"] = "2020-01-01T00:00:00";
        host.store.third_party_integration_service->update_integration_auth(record, form.dump(), record.auth_scopes);
        host.google.expire_access_tokens();
        host.google.clear_requests();
        return form;
    }
    int grants() const {
        int count = 0;
        for (const auto& request : host.google.requests_to("/token")) {
            count += request.form().count("grant_type") && request.form().at("grant_type") == "refresh_token";
        }
        return count;
    }
    DriveHost host{{{"VESK_SECRET_KEY", kSecretKey}}};
};

TEST_F(DriveTokenRenewal, AfterExpiryTenCallsMakeOneGrantAndTenApiCalls) {
    const Json stored = expire_stored_token();
    for (int i = 0; i < 10; ++i) ASSERT_EQ(host.post("/search_files").status, 200) << i;
    EXPECT_EQ(grants(), 1);
    EXPECT_EQ(host.drive_requests().size(), 10u);
    EXPECT_EQ(Json::parse(host.stored("ada@example.com", "google_drive")->auth_string), stored);

    // A token Google refuses though its expiry lies ahead: refused once, renewed once.
    auto record = *host.stored("ada@example.com", "google_drive");
    Json ahead = stored;
    ahead["expiry"] = "2999-01-01T00:00:00";
    host.store.third_party_integration_service->update_integration_auth(record, ahead.dump(), record.auth_scopes);
    host.google.expire_access_tokens();
    host.google.clear_requests();
    for (int i = 0; i < 3; ++i) ASSERT_EQ(host.post("/search_files").status, 200) << i;
    EXPECT_EQ(grants(), 1);
    EXPECT_EQ(host.drive_requests().size(), 4u);
}

// A token endpoint that quotes the renewal back gives neither the user's refresh token nor
// the operator's client secret to the caller (HTTP, MCP) or to the log; its description
// is still relayed, without them.
TEST_F(DriveTokenRenewal, ARefusedRenewalQuotesNoSecret) {
    const Json stored = expire_stored_token();
    const vesk_test::NamedSecrets planted{{"refresh token", stored.at("refresh_token").get<std::string>()},
                                          {"client secret", vesk_test::FakeGoogleServer::kClientSecret}};
    const Json echoed{{"error", "invalid_grant"}, {"error_description", vesk_test::quoting_every_form(planted)}};
    std::string answers;
    std::string log;
    {
        vesk_test::WholeLog whole;
        host.google.fail_next_token(400, echoed);
        const auto refused = host.post("/search_files");
        EXPECT_EQ(refused.status, 401);
        answers += refused.body.dump();
        host.google.fail_next_token(400, echoed);
        answers += host.mcp_call("google_drive", "google_drive_search_files", Json{{"request", Json::object()}},
                                 host.key + ":" + host.token)
                       .dump();
        log = whole.text();
    }
    EXPECT_NE(answers.find("The access token refresh failed at Google's token endpoint (invalid_grant: could not use"),
              std::string::npos)
        << answers;
    vesk_test::expect_no_secret_in(answers, planted);
    vesk_test::expect_no_secret_in(log, planted);
}

TEST_F(DriveTokenRenewal, ABurstOnAnExpiredTokenMakesOneGrant) {
    expire_stored_token();
    std::vector<std::future<int>> calls;
    for (int i = 0; i < 16; ++i) {
        calls.push_back(std::async(std::launch::async, [this] { return host.post("/search_files").status; }));
    }
    for (auto& call : calls) EXPECT_EQ(call.get(), 200);
    EXPECT_EQ(grants(), 1);
    EXPECT_EQ(host.drive_requests().size(), 16u);
}

}  // namespace
}  // namespace drive_test
