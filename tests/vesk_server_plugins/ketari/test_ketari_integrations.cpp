// The integration routes of the ketari plug-in: reading refreshes the tokens every time,
// selecting, checking and removing (which calls nothing at the service).
#include <gtest/gtest.h>

#include "ketari_host.hpp"

namespace ketari_test {
namespace {

class KetariIntegrations : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(host.link("ada@example.com", "acme").status, 307); }
    Answer read(const std::string& identifier) {
        return host.call("GET", "/connectors/ketari/integrations/" + identifier, host.user());
    }
    KetariHost host;
};

TEST_F(KetariIntegrations, EveryReadRefreshesWithTheRefreshTokenTheLastOneStored) {
    const Json linked = host.stored_form("ada@example.com_acme");
    host.ketari.clear_requests();

    const auto first = read("ada@example.com_acme");
    ASSERT_EQ(first.status, 200) << first.body.dump();
    const Json first_form = Json::parse(first.body["data"]["auth_string"].get<std::string>());
    EXPECT_NE(first_form["access_token"], linked["access_token"]);
    EXPECT_EQ(first_form["tenant"], "acme");
    EXPECT_EQ(first.body["data"]["auth_string"], host.stored("ada@example.com_acme")->auth_string);
    EXPECT_EQ(first.body["data"]["user_identifier"], "ada@example.com_acme");

    const auto second = read("ada@example.com_acme");
    const Json second_form = Json::parse(second.body["data"]["auth_string"].get<std::string>());
    EXPECT_NE(second_form["refresh_token"], first_form["refresh_token"]);

    const auto refreshes = host.ketari.requests_to("/oauth/token");
    ASSERT_EQ(refreshes.size(), 2u);
    EXPECT_EQ(refreshes[0].form().at("refresh_token"), linked["refresh_token"]);
    EXPECT_EQ(refreshes[1].form().at("refresh_token"), first_form["refresh_token"]);
    EXPECT_EQ(refreshes[1].header("tenant"), "acme");
    EXPECT_FALSE(refreshes[1].header("content-type").value_or("").empty());
    EXPECT_TRUE(refreshes[1].basic_auth().has_value());
}

TEST_F(KetariIntegrations, ARefreshAnswerWithoutAccessTokenStoresNothingAndTheRecordIsAnsweredAsItWas) {
    const auto before = host.stored("ada@example.com_acme")->auth_string;
    host.ketari.fail_next("/oauth/token", 200, Json{{"token_type", "Bearer"}}.dump());
    const auto answer = read("ada@example.com_acme");
    ASSERT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body["data"]["auth_string"], before);
    EXPECT_EQ(host.stored("ada@example.com_acme")->auth_string, before);
    // The account still works: its refresh token was not lost.
    EXPECT_EQ(host.call("POST", "/connectors/ketari/userinfo", host.user()).status, 200);
}

TEST_F(KetariIntegrations, ReadFailuresAnswerSuccessFalse) {
    const auto plain = host.new_caller("plain", false);
    const auto refused = host.call("GET", "/connectors/ketari/integrations/nobody_acme",
                                   {{"X-Api-Key", plain.key}, {"Authorization", "Bearer " + plain.token}});
    EXPECT_EQ(refused.body["data"], Json({{"success", false}, {"error", "Client is not authorized to get integrations"}}));

    host.ketari.clear_requests();
    EXPECT_EQ(read("nobody_acme").body["data"]["error"],
              "Integration does not exist: No nobody_acme account found on ketari. Please integrate first.");
    EXPECT_EQ(host.ketari.calls(), 0u);

    host.ketari.fail_next("/oauth/token", 400, Json{{"message", "Invalid refresh token"}}.dump());
    const auto before = host.stored("ada@example.com_acme")->auth_string;
    const auto failed = read("ada@example.com_acme").body["data"];
    EXPECT_EQ(failed["success"], false);
    EXPECT_EQ(failed["error"].get<std::string>().rfind("Failed to refresh integration token: The access token refresh failed at the ketari service's token endpoint (status 400)", 0), 0u)
        << failed.dump();
    EXPECT_EQ(host.stored("ada@example.com_acme")->auth_string, before);

    host.overwrite_form("ada@example.com_acme", R"({"access_token": "secret-abc", "tenant": )");
    const auto broken = read("ada@example.com_acme").body["data"];
    EXPECT_EQ(broken["error"], "The stored ketari credential is not JSON");
}

TEST_F(KetariIntegrations, SelectCheckAndRemove) {
    ASSERT_EQ(host.link("grace@example.com", "acme").status, 307);
    EXPECT_EQ(host.call("POST", "/connectors/ketari/integrations/grace@example.com_acme", host.user()).body["data"],
              Json({{"success", true}}));
    EXPECT_EQ(host.call("POST", "/connectors/ketari/userinfo", host.user()).body["data"]["email"], "grace@example.com");
    EXPECT_EQ(host.call("POST", "/connectors/ketari/integrations/nobody", host.user()).body["data"]["error"],
              "Integration does not exist: No nobody account found on ketari. Please integrate first.");
    EXPECT_EQ(host.call("GET", "/connectors/ketari/integration-exists", host.user()).body["data"]["has_integration"], true);

    host.ketari.clear_requests();
    EXPECT_EQ(host.call("DELETE", "/connectors/ketari/integrations/grace@example.com_acme", host.user()).body["data"],
              Json({{"success", true}}));
    EXPECT_FALSE(host.stored("grace@example.com_acme").has_value());
    EXPECT_EQ(host.ketari.calls(), 0u);
    EXPECT_EQ(host.call("DELETE", "/connectors/ketari/integrations/grace@example.com_acme", host.user()).body["data"]["error"],
              "Integration does not exist: No grace@example.com_acme account found on ketari. Please integrate first.");

    const auto other = host.new_caller("other", true, "bob@example.com");
    EXPECT_EQ(host.call("GET", "/connectors/ketari/integration-exists",
                        {{"X-Api-Key", other.key}, {"Authorization", "Bearer " + other.token}})
                  .body["data"]["has_integration"],
              false);
    // A master key names no client.
    EXPECT_EQ(host.call("GET", "/connectors/ketari/integration-exists", KetariHost::master()).status, 403);
    EXPECT_EQ(host.call("DELETE", "/connectors/ketari/integrations/ada@example.com_acme", KetariHost::master()).body["data"]["error"],
              "Not a valid client (are you using a master key?)");
}

}  // namespace
}  // namespace ketari_test
