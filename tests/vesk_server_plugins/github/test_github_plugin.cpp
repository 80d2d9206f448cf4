// The GitHub plug-in over HTTP against the fake GitHub: linking, the integration routes,
// removal with revocation and the per-request credential choice.
#include <gtest/gtest.h>

#include "github_host.hpp"
#include "vesk_server_plugins/auth/bearer.hpp"
#include "vesk_server_plugins/handler/header.hpp"

namespace github_test {
namespace {

using vesk_server_plugins::handler::ExposedDefaultHeaders;

class GithubPlugin : public ::testing::Test {
protected:
    GithubHost host;

    ExposedDefaultHeaders headers_of(const httplib::Headers& raw) {
        ExposedDefaultHeaders headers;
        for (const auto& [name, value] : raw) {
            if (name == "X-Api-Key") headers.x_api_key = value;
            if (name == "Authorization") headers.authorization = value;
            if (name == "x-vesk-integration") headers.x_vesk_integration = value;
        }
        return headers;
    }
    std::string token_for(const httplib::Headers& raw) {
        return host.github_plugin().routes()->get_auth_scheme(headers_of(raw))->get_token();
    }
};

TEST_F(GithubPlugin, TheAuthorizeAddressCarriesExactlyTheFourParametersFormEncoded) {
    const std::string url = host.authorize_url(host.user());
    const std::string prefix = host.github.base_url() + "/login/oauth/authorize?";
    ASSERT_EQ(url.rfind(prefix, 0), 0u) << url;
    const std::string query = url.substr(prefix.size());
    const std::string expected_start = std::string("client_id=") + vesk_test::FakeGithubServer::kClientId +
                                       "&redirect_uri=" + vesk_core::http_client::url_encode(host.redirect_uri()) +
                                       "&scope=repo+project+read%3Auser+read%3Aorg&state=";
    EXPECT_EQ(query.substr(0, expected_start.size()), expected_start);
    EXPECT_EQ(query.find(kCallback), std::string::npos);
    EXPECT_EQ(query.find("app.example"), std::string::npos);

    const auto custom = host.call("POST", "/connectors/github/integrations", host.user(),
                                  Json{{"auth_type", "custom"}, {"configuration", Json::object()}});
    EXPECT_EQ(custom.status, 501);
    EXPECT_EQ(custom.body["detail"], "Custom configuration not supported by this plugin");
}

TEST_F(GithubPlugin, TheCallbackStoresTheLoginTheBareTokenAndGithubsScopes) {
    host.github.set_granted_scope("repo,read:org");
    const auto arrived = host.link("octocat");
    EXPECT_EQ(arrived.status, 307);
    EXPECT_EQ(arrived.location, kCallback);
    const auto record = host.stored("octocat");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->connector, "github");
    EXPECT_EQ(record->auth_scopes, (std::vector<std::string>{"repo", "read:org"}));
    EXPECT_TRUE(host.github.is_token_active(record->auth_string));
    EXPECT_EQ(record->auth_string.rfind("gho_", 0), 0u);

    // The secret went in the form body, with the same redirect address; nothing in the URL.
    const auto exchange = host.github.requests_to("/login/oauth/access_token").back();
    EXPECT_EQ(exchange.raw_query, "");
    EXPECT_EQ(exchange.form().at("client_secret"), vesk_test::FakeGithubServer::kClientSecret);
    EXPECT_EQ(exchange.form().at("redirect_uri"), host.redirect_uri());
    EXPECT_EQ(exchange.header("accept"), "application/json");
    const auto lookup = host.github.requests_to("/user").back();
    EXPECT_EQ(lookup.header("x-github-api-version"), "2022-11-28");

    // An empty scope stores none.
    host.github.set_granted_scope("");
    EXPECT_EQ(host.link("hubot").status, 307);
    EXPECT_TRUE(host.stored("hubot")->auth_scopes.empty());
}

TEST_F(GithubPlugin, CallbackFailuresEndAtTheCallerAndLeaveNoLiveToken) {
    ASSERT_EQ(host.link("octocat").status, 307);
    const std::string first = host.stored("octocat")->auth_string;

    // The same account again: refused, the new token revoked alone, the first one alive.
    host.github.clear_requests();
    const auto duplicate = host.link("octocat");
    EXPECT_EQ(duplicate.location, std::string(kCallback) + "?error=duplicate_user_error");
    EXPECT_EQ(host.stored("octocat")->auth_string, first);
    EXPECT_TRUE(host.github.is_token_active(first));
    const auto revoked = host.github.requests_to(std::string("/applications/") + vesk_test::FakeGithubServer::kClientId + "/token");
    ASSERT_EQ(revoked.size(), 1u);
    EXPECT_FALSE(host.github.is_token_active(Json::parse(revoked[0].body)["access_token"].get<std::string>()));
    EXPECT_TRUE(host.github.requests_to(std::string("/applications/") + vesk_test::FakeGithubServer::kClientId + "/grant").empty());

    // A code GitHub refuses (its 200 error object): no user lookup, nothing stored.
    host.github.clear_requests();
    const auto state = GithubHost::query_of(host.authorize_url(host.user())).at("state");
    EXPECT_EQ(host.arrive({{"state", state}, {"code", "forged"}}).location, std::string(kCallback) + "?error=integration_error");
    EXPECT_TRUE(host.github.requests_to("/user").empty());

    // No code: nothing is sent at all.
    host.github.clear_requests();
    const auto second = GithubHost::query_of(host.authorize_url(host.user())).at("state");
    EXPECT_EQ(host.arrive({{"state", second}}).location, std::string(kCallback) + "?error=integration_error");
    EXPECT_TRUE(host.github.requests().empty());

    // The user cancels at GitHub.
    host.github.deny_next_consent();
    EXPECT_EQ(host.link("hubot").location, std::string(kCallback) + "?error=cancelled_error");
    EXPECT_FALSE(host.stored("hubot"));

    // The user lookup fails after the exchange: that token is revoked.
    host.github.clear_requests();
    host.github.script("GET", "/user", 500, R"({"message": "Server Error"})");
    EXPECT_EQ(host.link("hubot").location, std::string(kCallback) + "?error=integration_error");
    EXPECT_FALSE(host.stored("hubot"));
    EXPECT_EQ(host.github.requests_to(std::string("/applications/") + vesk_test::FakeGithubServer::kClientId + "/token").size(), 1u);
}

TEST_F(GithubPlugin, ReadingSelectingAndRemovingWorkOnTheCallersAccounts) {
    ASSERT_EQ(host.link("octocat").status, 307);
    ASSERT_EQ(host.link("hubot").status, 307);
    const std::string token = host.stored("octocat")->auth_string;

    const auto read = host.call("GET", "/connectors/github/integrations/octocat", host.user());
    EXPECT_EQ(read.body["data"]["user_identifier"], "octocat");
    EXPECT_EQ(read.body["data"]["auth_string"], "********");
    EXPECT_EQ(read.body.dump().find(token), std::string::npos);
    const auto stranger = host.new_caller("no-reads", false);
    EXPECT_EQ(host.call("GET", "/connectors/github/integrations/octocat", stranger.headers()).body["data"],
              (Json{{"success", false}, {"error", "Client is not authorized to get integrations"}}));
    EXPECT_EQ(host.call("GET", "/connectors/github/integration-exists", host.user()).body["data"]["has_integration"], true);
    EXPECT_EQ(host.call("POST", "/connectors/github/integrations/hubot", host.user()).body["data"]["success"], true);
    EXPECT_EQ(host.call("POST", "/connectors/github/integrations/nobody", host.user()).body["data"]["success"], false);

    // GitHub refuses the revocation: the record stays.
    const std::string grant = std::string("/applications/") + vesk_test::FakeGithubServer::kClientId + "/grant";
    host.github.script("DELETE", grant, 500, R"({"message": "Server Error"})");
    EXPECT_EQ(host.call("DELETE", "/connectors/github/integrations/octocat", host.user()).body["data"]["success"], false);
    EXPECT_TRUE(host.stored("octocat"));
    // Then it works: the grant ends and the record goes.
    EXPECT_EQ(host.call("DELETE", "/connectors/github/integrations/octocat", host.user()).body["data"],
              (Json{{"success", true}}));
    EXPECT_FALSE(host.stored("octocat"));
    EXPECT_FALSE(host.github.is_token_active(token));
    // A grant GitHub no longer knows (404) is passed over.
    host.github.script("DELETE", grant, 404, R"({"message": "Not Found"})");
    EXPECT_EQ(host.call("DELETE", "/connectors/github/integrations/hubot", host.user()).body["data"]["success"], true);
    EXPECT_FALSE(host.stored("hubot"));
    // An account never linked: GitHub is not asked.
    host.github.clear_requests();
    const auto missing = host.call("DELETE", "/connectors/github/integrations/ghost", host.user()).body["data"];
    EXPECT_EQ(missing["error"], "Integration does not exist: No ghost account found on github. Please integrate first.");
    EXPECT_TRUE(host.github.requests().empty());
}

TEST_F(GithubPlugin, EachRequestGetsTheServersTokenForMasterKeysElseTheChosenAccounts) {
    EXPECT_EQ(token_for(GithubHost::master()), host.server_token);
    EXPECT_EQ(token_for({{"X-Api-Key", "other-master"}}), host.server_token);
    try {
        token_for(host.user());
        ADD_FAILURE();
    } catch (const vesk_core::VeskException& error) {
        EXPECT_EQ(error.status_code(), 404);
        EXPECT_EQ(error.message(), "Integration does not exist: No DEFAULT account found on github. Please integrate first.");
    }
    ASSERT_EQ(host.link("octocat").status, 307);
    ASSERT_EQ(host.link("hubot").status, 307);
    EXPECT_EQ(token_for(host.user("hubot")), host.stored("hubot")->auth_string);
    EXPECT_EQ(token_for(host.user("octocat")), host.stored("octocat")->auth_string);
    EXPECT_NO_THROW(token_for(host.user()));
    try {
        token_for(host.user("ghost"));
        ADD_FAILURE();
    } catch (const vesk_core::VeskException& error) {
        EXPECT_NE(error.message().find("No ghost account"), std::string::npos);
    }
    host.github_plugin().with_authentication_scheme(
        std::make_shared<const vesk_server_plugins::auth::BearerTokenAuthentication>("replaced"));
    EXPECT_EQ(token_for(GithubHost::master()), "replaced");
}

TEST(GithubPluginSettings, MissingSettingsAreNamedAndNothingIsSent) {
    GithubHost host(std::map<std::string, std::string>{{"GITHUB_API_KEY", ""}});
    try {
        ExposedDefaultHeaders master;
        master.x_api_key = kMasterKey;
        host.github_plugin().routes()->get_auth_scheme(master);
        ADD_FAILURE();
    } catch (const vesk_core::VeskException& error) {
        EXPECT_EQ(error.status_code(), 503);
        EXPECT_NE(error.message().find("github"), std::string::npos);
    }
    for (const char* key : {"GITHUB_CLIENT_ID", "VESK_API_URL"}) {
        const auto kept = host.config->get_string(key).value_or("");
        host.config->set_override(key, "");
        const auto started = host.call("POST", "/connectors/github/integrations", host.user(), Json{{"callback_url", kCallback}});
        EXPECT_EQ(started.status, 500);
        EXPECT_NE(started.body["detail"].get<std::string>().find(key), std::string::npos) << started.body.dump();
        host.config->set_override(key, kept);
    }
    EXPECT_TRUE(host.github.requests().empty());
}

}  // namespace
}  // namespace github_test
