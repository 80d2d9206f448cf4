// The Google plug-in end to end over HTTP against the fake Google server: linking,
// per-request credentials with refresh, master keys, reading, selecting and removal.
#include <gtest/gtest.h>

#include "google_host.hpp"
#include "vesk_server_plugins/google/oauth/token_endpoint.hpp"
#include "vesk_server_plugins/auth/bearer.hpp"
#include "vesk_server_plugins/common/helper/integration.hpp"
#include "vesk_server_plugins/google/auth/auth.hpp"
#include "vesk_server_plugins/handler/model/date_time.hpp"

namespace google_test {
namespace {

using vesk_server_plugins::common::helper::base64url_decode_padded;

class GooglePlugin : public ::testing::Test {
protected:
    GoogleHost host;
};

TEST_F(GooglePlugin, AuthorizationAddressCarriesTheConsentParametersAndAOneTimeState) {
    const auto started = host.call("POST", "/connectors/google/integrations", host.user(), Json{{"callback_url", kCallback}});
    ASSERT_EQ(started.status, 200) << started.body.dump();
    const std::string url = started.body["data"]["url"].get<std::string>();
    EXPECT_EQ(url.rfind(host.google.base_url() + "/o/oauth2/auth?", 0), 0u) << url;
    const auto query = GoogleHost::query_of(url);
    EXPECT_EQ(query.at("response_type"), "code");
    EXPECT_EQ(query.at("client_id"), vesk_test::FakeGoogleServer::kClientId);
    EXPECT_EQ(query.at("redirect_uri"), host.redirect_uri());
    EXPECT_EQ(query.at("scope"),
              "openid https://www.googleapis.com/auth/userinfo.email https://www.googleapis.com/auth/userinfo.profile");
    EXPECT_EQ(query.at("access_type"), "offline");
    EXPECT_EQ(query.at("include_granted_scopes"), "false");
    EXPECT_EQ(query.at("prompt"), "consent");
    EXPECT_EQ(query.count("code_challenge"), 0u);
    const auto state = Json::parse(base64url_decode_padded(query.at("state")).value());
    EXPECT_EQ(state["client_id"], host.client_id);
    EXPECT_EQ(state["user_id"], host.user_id);
    EXPECT_EQ(state["state_code"].get<std::string>().size(), 22u);

    // A master key cannot start a link, and the custom form is refused.
    EXPECT_EQ(host.call("POST", "/connectors/google/integrations", GoogleHost::master(), Json{{"callback_url", kCallback}})
                  .status,
              403);
    const auto custom = host.call("POST", "/connectors/google/integrations", host.user(),
                                  Json{{"auth_type", "custom"}, {"configuration", Json::object()}});
    EXPECT_EQ(custom.status, 501);
    EXPECT_EQ(custom.body["detail"], "Custom configuration not supported by this plugin");
}

TEST_F(GooglePlugin, TheCallbackStoresTheTokenJsonAndRedirectsToTheCaller) {
    const auto before = vesk_server_plugins::google::oauth::now_unix_us();
    const auto arrived = host.link("ada@example.com");
    EXPECT_EQ(arrived.status, 307);
    EXPECT_EQ(arrived.location, kCallback);

    const auto record = host.stored("ada@example.com");
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->connector, "google");
    EXPECT_EQ(record->auth_scopes, vesk_server_plugins::google::GoogleApiPlugin::default_scope());
    const auto tokens = Json::parse(record->auth_string);
    ASSERT_EQ(tokens.size(), 3u);
    const auto access = tokens["access_token"].get<std::string>();
    const auto refresh = tokens["refresh_token"].get<std::string>();
    const auto expiry = tokens["expiry"].get<std::string>();
    EXPECT_EQ(record->auth_string, "{\"access_token\": \"" + access + "\", \"refresh_token\": \"" + refresh +
                                       "\", \"expiry\": \"" + expiry + "\"}");
    EXPECT_TRUE(host.google.is_token_active(access));
    // UTC without zone, about an hour ahead.
    EXPECT_EQ(expiry.find_first_of("Z+"), std::string::npos);
    const auto parsed = vesk_server_plugins::handler::model::DateTime::parse_iso8601(expiry).value();
    EXPECT_TRUE(parsed.zone.empty());
    EXPECT_NEAR(static_cast<double>(parsed.unix_micros() - before), 3599e6, 60e6);

    // The token request carried the same redirect address; the state works once.
    const auto exchange = host.google.requests_to("/token").back().form();
    EXPECT_EQ(exchange.at("redirect_uri"), host.redirect_uri());

    // Without a refresh token the member is null.
    EXPECT_EQ(host.link("grace@example.com", false).status, 307);
    EXPECT_TRUE(Json::parse(host.stored("grace@example.com")->auth_string)["refresh_token"].is_null());
}

TEST_F(GooglePlugin, CallbackFailuresEndAtTheCallerWithTheirCode) {
    const auto started = host.call("POST", "/connectors/google/integrations", host.user(), Json{{"callback_url", kCallback}});
    const auto query = GoogleHost::query_of(started.body["data"]["url"].get<std::string>());
    host.google.clear_requests();
    const auto cancelled = host.arrive({{"state", query.at("state")}, {"error", "access_denied"}});
    EXPECT_EQ(cancelled.status, 302);
    EXPECT_EQ(cancelled.location, std::string(kCallback) + "?error=cancelled_error");
    EXPECT_TRUE(host.google.requests_to("/token").empty());
    // The state was consumed; an unknown one is refused before anything else.
    const auto again = host.arrive({{"state", query.at("state")}, {"code", "x"}});
    EXPECT_EQ(again.status, 400);
    EXPECT_EQ(again.body["detail"], "invalid_request");

    const auto second = host.call("POST", "/connectors/google/integrations", host.user(), Json{{"callback_url", kCallback}});
    const auto second_query = GoogleHost::query_of(second.body["data"]["url"].get<std::string>());
    const auto no_code = host.arrive({{"state", second_query.at("state")}});
    EXPECT_EQ(no_code.location, std::string(kCallback) + "?error=integration_error");
    EXPECT_TRUE(host.google.requests_to("/token").empty());

    // A state of "google" means nothing to another plug-in's callback.
    const auto third = host.call("POST", "/connectors/google/integrations", host.user(), Json{{"callback_url", kCallback}});
    const auto third_query = GoogleHost::query_of(third.body["data"]["url"].get<std::string>());
    EXPECT_EQ(host.arrive({{"state", third_query.at("state")}, {"code", "c"}}, "google_admin").status, 400);
}

TEST_F(GooglePlugin, ADuplicateAccountKeepsTheFirstLinkAndRevokesTheNewTokens) {
    ASSERT_EQ(host.link("ada@example.com").status, 307);
    const auto first = host.stored("ada@example.com")->auth_string;
    host.google.clear_requests();

    const auto duplicate = host.link("ada@example.com");
    EXPECT_EQ(duplicate.status, 302);
    EXPECT_EQ(duplicate.location, std::string(kCallback) + "?error=duplicate_user_error");
    EXPECT_EQ(host.stored("ada@example.com")->auth_string, first);
    EXPECT_TRUE(host.google.is_token_active(Json::parse(first)["access_token"].get<std::string>()));

    // The tokens of the refused link were revoked: the refresh token, which ends its grant.
    const auto revocations = host.google.requests_to("/revoke");
    ASSERT_EQ(revocations.size(), 1u);
    const auto revoked = revocations[0].query_param("token").value();
    EXPECT_NE(revoked, Json::parse(first)["refresh_token"].get<std::string>());
    EXPECT_EQ(revoked.rfind("1//", 0), 0u);
    EXPECT_FALSE(host.google.is_token_active(revoked));
}

TEST_F(GooglePlugin, AnExpiredTokenIsRefreshedOnceAndUserInfoAnswers) {
    ASSERT_EQ(host.link("ada@example.com").status, 307);
    host.google.expire_access_tokens();
    host.google.clear_requests();
    const auto info = host.call("POST", "/connectors/google/userinfo", host.user());
    ASSERT_EQ(info.status, 200) << info.body.dump();
    EXPECT_EQ(info.body["data"]["email"], "ada@example.com");
    EXPECT_EQ(info.body["data"]["given_name"], "Ada");  // keys in snake case
    EXPECT_TRUE(info.body["meta"].is_null());
    const auto sent = host.google.requests();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[1].path, "/token");
    EXPECT_EQ(sent[1].form().at("grant_type"), "refresh_token");
}

TEST_F(GooglePlugin, TheHeaderChoosesTheAccountAndAMissingOneIs404WithoutCallingGoogle) {
    const auto none = host.call("POST", "/connectors/google/userinfo", host.user());
    EXPECT_EQ(none.status, 404);
    EXPECT_EQ(none.body["detail"], "Integration does not exist: No DEFAULT account found on google. Please integrate first.");
    const auto named = host.call("POST", "/connectors/google/userinfo", host.user("nobody@example.com"));
    EXPECT_EQ(named.body["detail"],
              "Integration does not exist: No nobody@example.com account found on google. Please integrate first.");
    EXPECT_TRUE(host.google.requests_to("/oauth2/v2/userinfo").empty());

    ASSERT_EQ(host.link("ada@example.com").status, 307);
    ASSERT_EQ(host.link("grace@example.com").status, 307);
    EXPECT_EQ(host.call("POST", "/connectors/google/userinfo", host.user()).body["data"]["email"], "ada@example.com");
    EXPECT_EQ(host.call("POST", "/connectors/google/userinfo", host.user("grace@example.com")).body["data"]["email"],
              "grace@example.com");
    EXPECT_EQ(host.call("POST", "/connectors/google/integrations/grace@example.com", host.user()).body["data"],
              Json({{"success", true}}));
    EXPECT_EQ(host.call("POST", "/connectors/google/userinfo", host.user()).body["data"]["email"], "grace@example.com");
    const auto unknown = host.call("POST", "/connectors/google/integrations/nobody@example.com", host.user());
    EXPECT_EQ(unknown.body["data"]["error"],
              "Integration does not exist: No nobody@example.com account found on google. Please integrate first.");
}

TEST_F(GooglePlugin, MasterKeysUseTheDefaultCredentialAndWithoutOneGetAClearError) {
    const auto unset = host.call("POST", "/connectors/google/userinfo", GoogleHost::master());
    EXPECT_EQ(unset.status, 503);
    EXPECT_EQ(unset.body["detail"], "No default Google credential is set for master-key requests on google.");

    const auto tokens = host.google.issue_tokens("grace@example.com");
    host.google_plugin().with_authentication_scheme(std::make_shared<const vesk_server_plugins::google::auth::GoogleCredentials>(
        tokens.access_token, tokens.refresh_token, std::nullopt, host.config));
    EXPECT_EQ(host.call("POST", "/connectors/google/userinfo", GoogleHost::master()).body["data"]["email"],
              "grace@example.com");
    // Any other scheme stands for its token; the next request sees the new scheme.
    const auto other = host.google.issue_tokens("ada@example.com");
    host.google_plugin().with_authentication_scheme(
        std::make_shared<const vesk_server_plugins::auth::BearerTokenAuthentication>(other.access_token));
    EXPECT_EQ(host.call("POST", "/connectors/google/userinfo", GoogleHost::master()).body["data"]["email"],
              "ada@example.com");
}

TEST_F(GooglePlugin, ReadingMasksTheTokensAndNeedsTheRight) {
    ASSERT_EQ(host.link("ada@example.com").status, 307);
    const auto read = host.call("GET", "/connectors/google/integrations/ada@example.com", host.user());
    ASSERT_EQ(read.status, 200);
    const auto tokens = Json::parse(read.body["data"]["auth_string"].get<std::string>());
    EXPECT_EQ(tokens["access_token"], "********");
    EXPECT_EQ(tokens["refresh_token"], "********");
    EXPECT_EQ(tokens["expiry"], Json::parse(host.stored("ada@example.com")->auth_string)["expiry"]);
    EXPECT_EQ(host.call("POST", "/connectors/google/userinfo", host.user()).status, 200);

    const auto plain_key = host.store.client_aware_service->create_client("plain", false).api_key;
    const auto plain_token = host.store.get_user_service->issue_token(plain_key, "alice@example.com", std::nullopt).token;
    const auto refused = host.call("GET", "/connectors/google/integrations/ada@example.com",
                                   {{"X-Api-Key", plain_key}, {"Authorization", "Bearer " + plain_token}});
    EXPECT_EQ(refused.body["data"], Json({{"success", false}, {"error", "Client is not authorized to get integrations"}}));
}

TEST_F(GooglePlugin, RemovalRevokesTheGrantEvenWhenTheAccessTokenHasExpired) {
    ASSERT_EQ(host.link("ada@example.com").status, 307);
    const auto tokens = Json::parse(host.stored("ada@example.com")->auth_string);
    host.google.expire_access_tokens();
    host.google.clear_requests();

    const auto removed = host.call("DELETE", "/connectors/google/integrations/ada@example.com", host.user());
    EXPECT_EQ(removed.body["data"], Json({{"success", true}}));
    const auto revocations = host.google.requests_to("/revoke");
    ASSERT_EQ(revocations.size(), 1u);
    EXPECT_EQ(revocations[0].query_param("token"), tokens["refresh_token"].get<std::string>());
    EXPECT_TRUE(revocations[0].body.empty());
    EXPECT_FALSE(host.google.is_token_active(tokens["refresh_token"].get<std::string>()));
    EXPECT_FALSE(host.stored("ada@example.com").has_value());
    EXPECT_EQ(host.call("GET", "/connectors/google/integration-exists", host.user()).body["data"],
              Json({{"has_integration", false}}));
}

TEST_F(GooglePlugin, RemovalGoesOnWhenGoogleRefusesAndStopsWhenNoAnswerComes) {
    // Without a refresh token the access token is revoked; Google's refusal is logged only.
    ASSERT_EQ(host.link("grace@example.com", false).status, 307);
    const auto access = Json::parse(host.stored("grace@example.com")->auth_string)["access_token"].get<std::string>();
    host.google.expire_access_tokens();
    EXPECT_EQ(host.call("DELETE", "/connectors/google/integrations/grace@example.com", host.user()).body["data"],
              Json({{"success", true}}));
    EXPECT_EQ(host.google.requests_to("/revoke").back().query_param("token"), access);
    EXPECT_FALSE(host.stored("grace@example.com").has_value());

    ASSERT_EQ(host.link("ada@example.com").status, 307);
    host.config->set_override("GOOGLE_REVOKE_URI", "http://127.0.0.1:1/revoke");
    const auto failed = host.call("DELETE", "/connectors/google/integrations/ada@example.com", host.user());
    EXPECT_EQ(failed.body["data"]["success"], false);
    EXPECT_EQ(failed.body["data"]["error"].get<std::string>().rfind("HTTP request failed", 0), 0u);
    EXPECT_TRUE(host.stored("ada@example.com").has_value());
    host.config->set_override("GOOGLE_REVOKE_URI", host.google.base_url() + "/revoke");
    EXPECT_EQ(host.call("DELETE", "/connectors/google/integrations/ada@example.com", host.user()).body["data"],
              Json({{"success", true}}));

    host.google.clear_requests();
    const auto unknown = host.call("DELETE", "/connectors/google/integrations/nobody@example.com", host.user());
    EXPECT_EQ(unknown.body["data"]["error"],
              "Integration does not exist: No nobody@example.com account found on google. Please integrate first.");
    EXPECT_TRUE(host.google.requests_to("/revoke").empty());
}

}  // namespace
}  // namespace google_test
