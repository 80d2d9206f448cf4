// Linking a ketari account over HTTP against the fake service: the authorization
// address, the callback with its tenant, what is stored, and what fails.
#include <gtest/gtest.h>

#include "ketari_host.hpp"
#include "vesk_server_plugins/common/helper/integration.hpp"

namespace ketari_test {
namespace {

using vesk_server_plugins::common::helper::base64url_decode_padded;

class KetariLinking : public ::testing::Test {
protected:
    KetariHost host;
};

TEST_F(KetariLinking, TheAuthorizationAddressHasExactlyTheFiveParametersInOrderAndFormEncoded) {
    const auto started = host.call("POST", "/connectors/ketari/integrations", host.user(), Json{{"callback_url", kCallback}});
    ASSERT_EQ(started.status, 200) << started.body.dump();
    const std::string url = started.body["data"]["url"].get<std::string>();
    const std::string page = host.ketari.base_url() + "/oauth2/authorize?";
    ASSERT_EQ(url.rfind(page, 0), 0u) << url;

    const auto pairs = KetariHost::query_pairs(url);
    ASSERT_EQ(pairs.size(), 5u) << url;
    const std::vector<std::string> names{"response_type", "client_id", "redirect_uri", "scope", "state"};
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(pairs[i].first, names[i]);
    EXPECT_EQ(pairs[0].second, "code");
    EXPECT_EQ(pairs[1].second, vesk_test::FakeKetariServer::kClientId);
    EXPECT_EQ(pairs[2].second, host.redirect_uri());
    EXPECT_EQ(pairs[3].second, "all");
    // ":" and "/" of the redirect address and the state's "=" are encoded.
    const std::string raw_redirect = url.substr(url.find("redirect_uri=") + 13, url.find("&scope") - url.find("redirect_uri=") - 13);
    EXPECT_EQ(raw_redirect.find_first_of(":/"), std::string::npos) << raw_redirect;
    EXPECT_EQ(url.find('=', url.find("state=") + 6), std::string::npos) << url;

    // The state names the client and user only: the tenant comes with the redirect.
    const auto state = Json::parse(base64url_decode_padded(pairs[4].second).value());
    EXPECT_EQ(state.size(), 3u) << state.dump();
    EXPECT_EQ(state["client_id"], host.client_id);
    EXPECT_EQ(state["user_id"], host.user_id);
    EXPECT_EQ(state["state_code"].get<std::string>().size(), 86u);
}

TEST_F(KetariLinking, RefusalsOfTheStart) {
    const auto custom = host.call("POST", "/connectors/ketari/integrations", host.user(),
                                  Json{{"auth_type", "custom"}, {"configuration", Json::object()}});
    EXPECT_EQ(custom.status, 501);
    EXPECT_EQ(custom.body["detail"], "Custom configuration not supported by this plugin");
    const auto master = host.call("POST", "/connectors/ketari/integrations", KetariHost::master(),
                                  Json{{"callback_url", kCallback}});
    EXPECT_EQ(master.status, 403);
    EXPECT_EQ(master.body["detail"], "Not a valid client (are you using a master key?)");

    // No address to send the user to: 503 naming the setting.
    host.config->set_override("KETARI_AUTHORIZATION_URL", "");
    const auto unset = host.call("POST", "/connectors/ketari/integrations", host.user(), Json{{"callback_url", kCallback}});
    EXPECT_EQ(unset.status, 503);
    EXPECT_EQ(unset.body["detail"], "KETARI_AUTHORIZATION_URL is not configured; the ketari service cannot be reached.");
}

TEST_F(KetariLinking, TheConsentPageRedirectsWithCodeStateAndTenantAndTheCallbackStoresTheRecord) {
    host.ketari.sign_in("ada@example.com", "acme");
    const auto started = host.call("POST", "/connectors/ketari/integrations", host.user(), Json{{"callback_url", kCallback}});
    httplib::Client browser(host.ketari.base_url());
    const std::string url = started.body["data"]["url"].get<std::string>();
    const auto consent = browser.Get(url.substr(host.ketari.base_url().size()).c_str());
    ASSERT_TRUE(consent);
    ASSERT_EQ(consent->status, 302);
    const std::string location = consent->get_header_value("Location");
    ASSERT_EQ(location.rfind(host.redirect_uri() + "?", 0), 0u) << location;
    EXPECT_EQ(KetariHost::query_value(location, "tenant"), "acme");

    httplib::Client back("127.0.0.1", host.port);
    const auto arrived = KetariHost::answer_of(back.Get(location.substr(host.base_url().size()).c_str()));
    EXPECT_EQ(arrived.status, 307);
    EXPECT_EQ(arrived.location, kCallback);

    const auto record = host.stored("ada@example.com_acme");
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->connector, "ketari");
    EXPECT_EQ(record->auth_scopes, (std::vector<std::string>{"users:read", "employees:read"}));
    const Json form = Json::parse(record->auth_string);
    std::vector<std::string> members;
    for (auto it = form.begin(); it != form.end(); ++it) members.push_back(it.key());
    EXPECT_EQ(members, (std::vector<std::string>{"access_token", "token_type", "expires_in", "refresh_token", "scope",
                                                 "tenant"}));
    EXPECT_EQ(form["tenant"], "acme");
    EXPECT_TRUE(host.ketari.is_access_token_active(form["access_token"].get<std::string>()));

    // The exchange: Basic auth, the tenant, the same redirect address; then the identity.
    const auto exchange = host.ketari.requests_to("/oauth/token").back();
    EXPECT_EQ(exchange.basic_auth(), std::make_pair(std::string(vesk_test::FakeKetariServer::kClientId),
                                                    std::string(vesk_test::FakeKetariServer::kClientSecret)));
    EXPECT_EQ(exchange.header("tenant"), "acme");
    EXPECT_EQ(exchange.body.rfind("grant_type=authorization_code&code=", 0), 0u);
    EXPECT_EQ(exchange.form().at("redirect_uri"), host.redirect_uri());
    EXPECT_EQ(exchange.form().at("redirect_uri"), KetariHost::query_value(url, "redirect_uri"));
    const auto identity = host.ketari.requests_to("/v1/users/me").back();
    EXPECT_EQ(identity.header("authorization"), "Bearer " + form["access_token"].get<std::string>());
    EXPECT_EQ(identity.header("tenant"), "acme");
}

TEST_F(KetariLinking, EachTenantIsAnAccountOfItsOwnAndASecondLinkIsADuplicate) {
    ASSERT_EQ(host.link("ada@example.com", "acme").status, 307);
    const auto first = host.stored("ada@example.com_acme")->auth_string;
    ASSERT_EQ(host.link("ada@example.com", "globex").status, 307);
    EXPECT_TRUE(host.stored("ada@example.com_globex").has_value());

    const auto again = host.link("ada@example.com", "acme");
    EXPECT_EQ(again.status, 302);
    EXPECT_EQ(again.location, std::string(kCallback) + "?error=duplicate_user_error");
    EXPECT_EQ(host.stored("ada@example.com_acme")->auth_string, first);
}

TEST_F(KetariLinking, ATokenAnswerWithItsOwnTenantOrNoScopeIsStoredAsTheCallbackSays) {
    // The service's own "tenant" keeps its place and takes the callback's value.
    host.ketari.fail_next("/oauth/token", 200,
                          Json{{"access_token", "own-access"}, {"tenant", "other"}, {"refresh_token", "r"},
                               {"scope", "a, b"}}.dump());
    const std::string state = host.start_link();
    // The fake does not know that token: its identity answer is given too.
    host.ketari.fail_next("/v1/users/me", 200, Json{{"email", "own@example.com"}}.dump());
    ASSERT_EQ(host.arrive({{"state", state}, {"code", "any"}, {"tenant", "acme"}}).status, 307);
    const auto record = host.stored("own@example.com_acme");
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->auth_string,
              R"({"access_token": "own-access", "tenant": "acme", "refresh_token": "r", "scope": "a, b"})");
    EXPECT_EQ(record->auth_scopes, (std::vector<std::string>{"a", " b"}));

    host.ketari.fail_next("/oauth/token", 200, Json{{"access_token", "x"}, {"refresh_token", "r"}}.dump());
    host.ketari.fail_next("/v1/users/me", 200, Json{{"email", "noscope@example.com"}}.dump());
    ASSERT_EQ(host.arrive({{"state", host.start_link()}, {"code", "any"}, {"tenant", "acme"}}).status, 307);
    EXPECT_EQ(host.stored("noscope@example.com_acme")->auth_scopes, std::vector<std::string>{""});
}

// Every failure of the callback ends at the caller with integration_error, stores
// nothing and spends the state.
TEST_F(KetariLinking, CallbackFailuresStoreNothing) {
    using Query = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* name;
        std::function<Query(const std::string& state)> query;
    };
    const auto good_code = [this] { return host.ketari.issue_code("ada@example.com", "acme", host.redirect_uri()); };
    const std::vector<Case> cases{
        {"no tenant", [&](const std::string& s) { return Query{{"state", s}, {"code", good_code()}}; }},
        {"empty tenant",
         [&](const std::string& s) { return Query{{"state", s}, {"code", good_code()}, {"tenant", ""}}; }},
        {"tenant with a line break",
         [&](const std::string& s) {
             return Query{{"state", s}, {"code", good_code()}, {"tenant", "acme\r\nX-Evil: 1"}};
         }},
        {"tenant of another grant",
         [&](const std::string& s) { return Query{{"state", s}, {"code", good_code()}, {"tenant", "globex"}}; }},
        {"unknown code", [&](const std::string& s) { return Query{{"state", s}, {"code", "nope"}, {"tenant", "acme"}}; }},
        {"201 from the token endpoint",
         [&](const std::string& s) {
             host.ketari.fail_next("/oauth/token", 201, Json{{"access_token", "a"}, {"refresh_token", "r"}}.dump());
             return Query{{"state", s}, {"code", good_code()}, {"tenant", "acme"}};
         }},
        {"token answer not JSON",
         [&](const std::string& s) {
             host.ketari.fail_next("/oauth/token", 200, "<html>", "text/html");
             return Query{{"state", s}, {"code", good_code()}, {"tenant", "acme"}};
         }},
        {"identity without email",
         [&](const std::string& s) {
             host.ketari.fail_next("/v1/users/me", 200, Json{{"id", "u-1"}}.dump());
             return Query{{"state", s}, {"code", good_code()}, {"tenant", "acme"}};
         }},
        {"identity refused",
         [&](const std::string& s) {
             host.ketari.fail_next("/v1/users/me", 500, Json{{"message", "down"}}.dump());
             return Query{{"state", s}, {"code", good_code()}, {"tenant", "acme"}};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string state = host.start_link();
        const auto sent_before = host.ketari.calls();
        const auto arrived = host.arrive(c.query(state));
        EXPECT_EQ(arrived.status, 302);
        EXPECT_EQ(arrived.location, std::string(kCallback) + "?error=integration_error");
        EXPECT_TRUE(host.store.third_party_integration_service->get_integrations(host.client_id, host.user_id, "ketari").empty());
        EXPECT_EQ(host.arrive({{"state", state}, {"code", "x"}, {"tenant", "acme"}}).status, 400);
        if (std::string(c.name).find("tenant") != std::string::npos && std::string(c.name) != "tenant of another grant") {
            EXPECT_EQ(host.ketari.calls(), sent_before) << "no request may carry a bad tenant";
        }
    }
}

TEST_F(KetariLinking, AProviderErrorIsCancelledOrIntegrationError) {
    host.ketari.deny_next_consent();
    const auto cancelled = host.arrive({{"state", host.start_link()}, {"error", "access_denied"}});
    EXPECT_EQ(cancelled.location, std::string(kCallback) + "?error=cancelled_error");
    EXPECT_TRUE(host.ketari.requests_to("/oauth/token").empty());
}

}  // namespace
}  // namespace ketari_test
