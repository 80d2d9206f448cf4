// The integration records of the X plug-in: removal with revocation, selection,
// existence, reading without tokens, and the refused custom configuration.
#include <gtest/gtest.h>

#include "support/free_port.hpp"
#include "x_host.hpp"

namespace x_test {
namespace {

class XIntegrations : public ::testing::Test {
protected:
    XHost host;
};

TEST_F(XIntegrations, RemovalRevokesAccessThenRefreshTokenWithBasicThenDeletes) {
    ASSERT_EQ(host.link("ada").status, 307);
    const Json form = host.stored_form("ada");
    const auto removed = host.call("DELETE", "/connectors/twitter/integrations/ada", host.user());
    EXPECT_EQ(removed.body["data"], Json({{"success", true}}));
    const auto revocations = host.x.provider.revocations();
    ASSERT_EQ(revocations.size(), 2u);
    EXPECT_EQ(revocations[0].token, form["access_token"]);
    EXPECT_EQ(revocations[0].hint, "access_token");
    EXPECT_EQ(revocations[1].token, form["refresh_token"]);
    EXPECT_EQ(revocations[1].hint, "refresh_token");
    for (const auto& r : revocations) {
        EXPECT_EQ(r.basic_auth, std::make_pair(std::string(vesk_test::FakeXServer::kClientId),
                                               std::string(vesk_test::FakeXServer::kClientSecret)));
    }
    EXPECT_FALSE(host.stored("ada").has_value());
}

TEST_F(XIntegrations, ARevocationRefusedIsLoggedButOneWithoutAnswerKeepsTheRecord) {
    ASSERT_EQ(host.link("ada").status, 307);
    ASSERT_EQ(host.link("grace").status, 307);
    host.x.provider.fail_next("/2/oauth2/revoke", 503, R"({"title":"Service Unavailable"})", "application/json", 2);
    EXPECT_EQ(host.call("DELETE", "/connectors/twitter/integrations/ada", host.user()).body["data"]["success"], true);
    EXPECT_FALSE(host.stored("ada").has_value());

    host.config->set_override("TWITTER_REVOKE_TOKEN_URL",
                              "http://127.0.0.1:" + std::to_string(vesk_test::unused_loopback_port()) + "/2/oauth2/revoke");
    const auto failed = host.call("DELETE", "/connectors/twitter/integrations/grace", host.user());
    EXPECT_EQ(failed.body["data"]["success"], false);
    EXPECT_NE(failed.body["data"]["error"].get<std::string>().find("could not be reached"), std::string::npos);
    EXPECT_TRUE(host.stored("grace").has_value());
}

TEST_F(XIntegrations, RemovalOfAnUnknownOrTokenlessRecordSendsNothing) {
    const auto unknown = host.call("DELETE", "/connectors/twitter/integrations/nobody", host.user());
    EXPECT_EQ(unknown.body["data"], Json({{"success", false},
                                          {"error", "Integration does not exist: No nobody account found on twitter. "
                                                    "Please integrate first."}}));
    ASSERT_EQ(host.link("ada").status, 307);
    Json form = host.stored_form("ada");
    form.erase("refresh_token");
    host.overwrite_form("ada", form);
    EXPECT_EQ(host.call("DELETE", "/connectors/twitter/integrations/ada", host.user()).body["data"]["success"], false);
    EXPECT_TRUE(host.stored("ada").has_value());
    EXPECT_TRUE(host.x.provider.revocations().empty());
}

TEST_F(XIntegrations, ReadingSelectionExistenceAndCustomConfiguration) {
    EXPECT_EQ(host.call("GET", "/connectors/twitter/integration-exists", host.user()).body["data"],
              Json({{"has_integration", false}}));
    ASSERT_EQ(host.link("ada").status, 307);
    EXPECT_EQ(host.call("GET", "/connectors/twitter/integration-exists", host.user()).body["data"]["has_integration"], true);

    const auto read = host.call("GET", "/connectors/twitter/integrations/ada", host.user());
    EXPECT_EQ(read.body["data"]["user_identifier"], "ada");
    EXPECT_FALSE(read.body["data"].contains("auth_string"));
    EXPECT_EQ(read.body.dump().find(host.stored_form("ada")["access_token"].get<std::string>()), std::string::npos);

    const auto other = host.new_caller("no-reader", false);
    const auto refused = host.call("GET", "/connectors/twitter/integrations/ada", other.headers());
    EXPECT_EQ(refused.body["data"], Json({{"success", false}, {"error", "Client is not authorized to get integrations"}}));

    EXPECT_EQ(host.call("POST", "/connectors/twitter/integrations/nobody", host.user()).body["data"]["success"], false);
    EXPECT_EQ(host.call("POST", "/connectors/twitter/integrations/ada", host.user()).body["data"]["success"], true);

    const auto custom = host.call("POST", "/connectors/twitter/integrations", host.user(),
                                  Json{{"auth_type", "custom"}, {"configuration", Json::object()}});
    EXPECT_EQ(custom.status, 501);
    EXPECT_EQ(custom.body.value("detail", ""), "Custom configuration not supported by this plugin");
}

}  // namespace
}  // namespace x_test
