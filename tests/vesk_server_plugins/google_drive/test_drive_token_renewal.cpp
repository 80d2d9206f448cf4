// Renewed Google access tokens are shared by the requests of an account: after the
// stored token expires, a run of calls makes one grant and reuses its token, so does a
// burst of calls at once, and the stored integration stays as it was.
#include <gtest/gtest.h>

#include <future>
#include <vector>

#include "drive_host.hpp"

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
