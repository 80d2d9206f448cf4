#include <gtest/gtest.h>

#include <memory>

#include "fakes/google_server.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_core/crypto/encoding.hpp"
#include "vesk_core/http_client/http_client.hpp"
#include "vesk_server_plugins/google/auth/auth.hpp"
#include "vesk_server_plugins/google/auth/service_account.hpp"
#include "vesk_server_plugins/google/oauth/api_client.hpp"
#include "vesk_server_plugins/google/oauth/google_errors.hpp"
#include "vesk_server_plugins/google/oauth/token_endpoint.hpp"
#include "vesk_server_plugins/google/services/base.hpp"
#include "vesk_server_plugins/google/services/user_info.hpp"

namespace {

using vesk_core::Json;
using vesk_test::FakeGoogleServer;
namespace oauth = vesk_server_plugins::google::oauth;
namespace auth = vesk_server_plugins::google::auth;
using vesk_server_plugins::google::services::GoogleServiceBase;
using vesk_server_plugins::google::services::GoogleUserInfoService;

class GoogleOAuthTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const auto& [key, value] : google.settings()) config->set_override(key, value);
        google.add_account(Json{{"id", "42"}, {"email", "ada@example.com"}, {"name", "Ada"}, {"verifiedEmail", true}});
    }
    std::string token_uri() const { return google.base_url() + "/token"; }
    oauth::ClientSecrets client() const { return {FakeGoogleServer::kClientId, FakeGoogleServer::kClientSecret}; }

    FakeGoogleServer google;
    std::shared_ptr<vesk_core::ConfigService> config = std::make_shared<vesk_core::ConfigService>();
};

TEST_F(GoogleOAuthTest, AuthorizationUrlCarriesTheCodeRequestParameters) {
    oauth::AuthorizationRequest request{"cid", "https://api.example.com/cb?x=1", {"openid", "scope b"}, "st=ate", {{"prompt", "consent"}}};
    EXPECT_EQ(oauth::authorization_url("https://accounts.example.com/auth", request),
              "https://accounts.example.com/auth?response_type=code&client_id=cid&redirect_uri=https%3A%2F%2Fapi."
              "example.com%2Fcb%3Fx%3D1&scope=openid%20scope%20b&state=st%3Date&prompt=consent");
}

TEST_F(GoogleOAuthTest, CodeExchangeGivesTokensOnceAndChecksTheRedirect) {
    const auto code = google.issue_code("ada@example.com", "https://api/cb");
    const auto before = oauth::now_unix_us();
    const auto grant = oauth::exchange_authorization_code(token_uri(), client(), code, "https://api/cb");
    EXPECT_TRUE(google.is_token_active(grant.access_token));
    ASSERT_TRUE(grant.refresh_token.has_value());
    ASSERT_TRUE(grant.expiry_us.has_value());
    EXPECT_GE(*grant.expiry_us, before + 3599LL * 1000000);
    EXPECT_EQ(grant.scopes.size(), 3u);

    const auto form = google.requests_to("/token").back().form();
    EXPECT_EQ(form.at("grant_type"), "authorization_code");
    EXPECT_EQ(form.at("redirect_uri"), "https://api/cb");
    EXPECT_EQ(form.count("code_verifier"), 0u);

    // Used again, and a code issued for another redirect address.
    const auto other = google.issue_code("ada@example.com", "https://elsewhere/cb");
    for (const auto& used : {code, other}) {
        try {
            oauth::exchange_authorization_code(token_uri(), client(), used, "https://api/cb");
            ADD_FAILURE();
        } catch (const oauth::GoogleAuthError& error) {
            EXPECT_EQ(error.status_code(), 401);
            EXPECT_EQ(error.message().find(used), std::string::npos);
        }
    }
    const auto without_refresh = google.issue_code("ada@example.com", "https://api/cb", false);
    EXPECT_FALSE(oauth::exchange_authorization_code(token_uri(), client(), without_refresh, "https://api/cb")
                     .refresh_token.has_value());
}

TEST_F(GoogleOAuthTest, TokenEndpointErrorsCarryGooglesCode) {
    try {
        oauth::refresh_access_token(token_uri(), client(), "1//unknown");
        FAIL();
    } catch (const oauth::GoogleAuthError& error) {
        EXPECT_EQ(error.oauth_error(), "invalid_grant");
        EXPECT_EQ(error.message(),
                  "The access token refresh failed at Google's token endpoint (invalid_grant: Token has been expired or "
                  "revoked.).");
    }
    try {
        oauth::refresh_access_token(token_uri(), {"cid", "wrong"}, "1//x");
        FAIL();
    } catch (const oauth::GoogleAuthError& error) {
        EXPECT_EQ(error.oauth_error(), "invalid_client");
    }
    EXPECT_THROW(oauth::refresh_access_token("file:///etc/passwd", client(), "x"), oauth::GoogleAuthError);
}

TEST_F(GoogleOAuthTest, RevocationSendsTheTokenInTheQueryWithoutBody) {
    const auto pair = google.issue_tokens("ada@example.com");
    EXPECT_EQ(oauth::revoke_token(google.base_url() + "/revoke", pair.refresh_token), 200);
    EXPECT_FALSE(google.is_token_active(pair.refresh_token));
    EXPECT_FALSE(google.is_token_active(pair.access_token));
    const auto sent = google.requests_to("/revoke").back();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.query_param("token"), pair.refresh_token);
    EXPECT_EQ(sent.header("content-type"), "application/x-www-form-urlencoded");
    EXPECT_TRUE(sent.body.empty());
    EXPECT_EQ(oauth::revoke_token(google.base_url() + "/revoke", pair.refresh_token), 400);
}

TEST_F(GoogleOAuthTest, ServiceAccountAssertionIsSignedAndActsForTheSubject) {
    const auto key = vesk_test::make_service_account_key("robot@project.iam.gserviceaccount.com", token_uri());
    google.add_service_account(key.client_email, key.public_key_pem);
    const oauth::ServiceAccountCredentials account(key.key_file, {FakeGoogleServer::kGroupsScope, "openid"},
                                                   oauth::GoogleAddresses::from_config(*config));
    for (const std::string subject : {"admin@example.com", ""}) {
        auto delegated = account.with_subject(subject);
        const auto token = delegated->token();
        EXPECT_TRUE(google.is_token_active(token));
        const auto claims = google.last_assertion_claims().value();
        EXPECT_EQ(claims["iss"], key.client_email);
        EXPECT_EQ(claims["aud"], token_uri());
        EXPECT_EQ(claims["scope"], std::string(FakeGoogleServer::kGroupsScope) + " openid");
        EXPECT_EQ(claims["exp"].get<std::int64_t>() - claims["iat"].get<std::int64_t>(), 3600);
        EXPECT_EQ(claims.contains("sub"), !subject.empty());
        if (!subject.empty()) {
            EXPECT_EQ(claims["sub"], subject);
        }
    }
    // Another key with the same account name is refused by Google.
    const auto impostor = vesk_test::make_service_account_key(key.client_email, token_uri());
    oauth::ServiceAccountCredentials forged(impostor.key_file, {"openid"}, oauth::GoogleAddresses::from_config(*config));
    try {
        (void)forged.token();
        FAIL();
    } catch (const oauth::GoogleAuthError& error) {
        EXPECT_EQ(error.oauth_error(), "invalid_grant");
        EXPECT_EQ(error.message().find("BEGIN"), std::string::npos);
    }
}

TEST_F(GoogleOAuthTest, ApiCallsExpandPathsAndEncodeParameters) {
    const auth::GoogleCredentials credentials("t", std::nullopt, std::nullopt, config);
    const oauth::GoogleApiClient client("drive", "v3", credentials.get_credentials());
    oauth::ApiCall call;
    call.path = "files/{fileId}/permissions";
    call.params = Json{{"fileId", "a/b c"}, {"fields", "id,name"}, {"pageSize", 10}, {"supportsAllDrives", false},
                       {"skip", nullptr}, {"ids", {"x", "y"}}, {"q", ""}};
    EXPECT_EQ(client.url_for(call), google.base_url() +
                                        "/drive/v3/files/a%2Fb%20c/permissions?fields=id%2Cname&pageSize=10&"
                                        "supportsAllDrives=false&ids=x&ids=y&q=");
    call.upload = true;
    EXPECT_EQ(client.url_for(call).rfind(google.base_url() + "/upload/drive/v3/files/", 0), 0u);
    call.params.erase("fileId");
    EXPECT_THROW(client.url_for(call), vesk_core::ValueError);
    EXPECT_THROW(oauth::GoogleApiClient("nope", "v1", credentials.get_credentials()), std::invalid_argument);
}

TEST_F(GoogleOAuthTest, AnExpiredTokenIsRefreshedAndTheCallRetriedOnce) {
    const auto pair = google.issue_tokens("ada@example.com");
    google.expire_access_tokens();
    const auth::GoogleCredentials credentials(pair.access_token, pair.refresh_token, std::nullopt, config);
    const GoogleUserInfoService service(credentials);
    google.clear_requests();
    EXPECT_EQ(service.get_user_info()["email"], "ada@example.com");

    const auto sent = google.requests();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].path, "/oauth2/v2/userinfo");
    EXPECT_EQ(sent[0].header("authorization"), "Bearer " + pair.access_token);
    EXPECT_EQ(sent[1].path, "/token");
    EXPECT_EQ(sent[1].form().at("grant_type"), "refresh_token");
    EXPECT_EQ(sent[1].form().at("refresh_token"), pair.refresh_token);
    EXPECT_EQ(sent[2].path, "/oauth2/v2/userinfo");
    EXPECT_NE(sent[2].header("authorization"), sent[0].header("authorization"));
}

TEST_F(GoogleOAuthTest, ARefusedCallCarriesGooglesStatusAndMessage) {
    struct Case {
        std::optional<std::string> refresh;
        int status;
        const char* message_part;
    };
    const auto pair = google.issue_tokens("ada@example.com");
    google.expire_access_tokens();
    oauth::revoke_token(google.base_url() + "/revoke", pair.refresh_token);
    // No refresh token: Google's 401 passes on; a revoked one: the refresh fails.
    const Case cases[] = {
        {std::nullopt, 401, "Google API error 401: Request is missing required authentication credential"},
        {pair.refresh_token, 401, "invalid_grant: Token has been expired or revoked."},
    };
    for (const auto& item : cases) {
        const auth::GoogleCredentials credentials(pair.access_token, item.refresh, std::nullopt, config);
        const GoogleUserInfoService service(credentials);
        try {
            (void)service.get_user_info();
            ADD_FAILURE();
        } catch (const vesk_core::VeskException& error) {
            EXPECT_EQ(error.status_code(), item.status);
            EXPECT_NE(error.message().find(item.message_part), std::string::npos) << error.message();
        }
    }
    // An answered 404 keeps Google's status, reason and message.
    const auto fresh = google.issue_tokens("ada@example.com", {FakeGoogleServer::kGroupsScope});
    const auth::GoogleCredentials credentials(fresh.access_token, fresh.refresh_token, std::nullopt, config);
    const oauth::GoogleApiClient admin("admin", "directory_v1", credentials.get_credentials());
    oauth::ApiCall call;
    call.path = "groups";
    call.params = Json{{"userKey", "nobody@example.com"}};
    try {
        (void)admin.execute(call);
        FAIL();
    } catch (const oauth::GoogleApiError& error) {
        EXPECT_EQ(error.status_code(), 404);
        EXPECT_EQ(error.google_status(), 404);
        EXPECT_EQ(error.reason(), "NOT_FOUND");
        EXPECT_EQ(error.message(), "Google API error 404: Resource Not Found: userKey");
    }
}

TEST_F(GoogleOAuthTest, UnreachableGoogleRaisesTheHttpClientError) {
    config->set_override("GOOGLE_OAUTH2_API_ROOT", "http://127.0.0.1:1/");
    const auth::GoogleCredentials credentials("t", std::nullopt, std::nullopt, config);
    const GoogleUserInfoService service(credentials);
    EXPECT_THROW((void)service.get_user_info(), vesk_core::http_client::HttpClientError);
}

TEST(FilterNoneParams, DropsOnlyTopLevelNulls) {
    struct Case {
        Json in;
        Json out;
    };
    const Case cases[] = {
        {Json::object(), Json::object()},
        {Json{{"a", nullptr}, {"b", nullptr}}, Json::object()},
        {Json{{"s", ""}, {"z", 0}, {"f", false}, {"l", Json::array()}, {"o", Json::object()}},
         Json{{"s", ""}, {"z", 0}, {"f", false}, {"l", Json::array()}, {"o", Json::object()}}},
        {Json{{"first", 1}, {"middle", nullptr}, {"last", 3}}, Json{{"first", 1}, {"last", 3}}},
        {Json{{"nested", {{"inner", nullptr}}}}, Json{{"nested", {{"inner", nullptr}}}}},
    };
    for (const auto& item : cases) {
        const Json before = item.in;
        const Json result = GoogleServiceBase::filter_none_params(item.in);
        EXPECT_EQ(result, item.out);
        EXPECT_EQ(result.dump(), item.out.dump());  // order kept
        EXPECT_EQ(item.in, before);
    }
    EXPECT_THROW(GoogleServiceBase::filter_none_params(Json::array()), std::invalid_argument);
}

}  // namespace
