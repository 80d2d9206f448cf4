// The pieces under the routes: the credential's headers, the stored form, the client's
// tests of endpoints and messages, the addresses it builds, and the per-record lock.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "fakes/ketari_server.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_server_plugins/common/refresh_lock.hpp"
#include "vesk_server_plugins/ketari/auth/auth.hpp"
#include "vesk_server_plugins/ketari/services/user.hpp"

namespace ketari_client_test {
namespace {

using vesk_core::Json;
namespace auth = vesk_server_plugins::ketari::auth;
namespace services = vesk_server_plugins::ketari::services;

TEST(KetariCredentials, HeadersAreThreeInOrderAndANewListEachTime) {
    const auth::KetariCredentials credentials(" tok ", "ref", "acme");
    auto headers = credentials.get_headers();
    EXPECT_EQ(headers, (auth::HeaderList{{"Authorization", "Bearer  tok "}, {"Tenant", "acme"},
                                         {"Content-Type", "application/json"}}));
    headers[0].second = "changed";
    EXPECT_EQ(credentials.get_headers()[0].second, "Bearer  tok ");
    EXPECT_EQ(credentials.get_auth_data(), Json({{"access_token", " tok "}, {"refresh_token", "ref"}, {"tenant", "acme"}}));
}

TEST(KetariStoredForm, TenantGoesLastOrInPlaceAndScopesAreCutAtCommas) {
    EXPECT_EQ(auth::stored_form(Json{{"access_token", "a"}, {"scope", "x"}}, "t").dump(),
              R"({"access_token":"a","scope":"x","tenant":"t"})");
    EXPECT_EQ(auth::stored_form(Json{{"tenant", "old"}, {"access_token", "a"}}, "t").dump(),
              R"({"tenant":"t","access_token":"a"})");
    EXPECT_THROW(auth::stored_form(Json::array(), "t"), std::invalid_argument);

    const struct {
        Json answer;
        std::vector<std::string> scopes;
    } cases[] = {
        {Json::object(), {""}},
        {Json{{"scope", "a,b"}}, {"a", "b"}},
        {Json{{"scope", "a, b,"}}, {"a", " b", ""}},
        {Json{{"scope", 7}}, {""}},
    };
    for (const auto& c : cases) EXPECT_EQ(auth::stored_scopes(c.answer), c.scopes) << c.answer.dump();
}

TEST(KetariServiceBase, EndpointAndMessageTests) {
    for (const char* endpoint : {"/oauth/token", "oauth", "/x/oauth2/y", "/reoauth"}) {
        EXPECT_TRUE(services::KetariServiceBase::is_oauth_endpoint(endpoint)) << endpoint;
    }
    for (const char* endpoint : {"/OAuth/token", "/users/me", ""}) {
        EXPECT_FALSE(services::KetariServiceBase::is_oauth_endpoint(endpoint)) << endpoint;
    }
    for (const char* message : {"Token expired", "invalid_TOKEN", "Bearer missing", "tokens", "BEARERS"}) {
        EXPECT_TRUE(services::KetariServiceBase::is_token_related_error(message)) << message;
    }
    for (const char* message : {"", "Access denied", "tok en", "beare"}) {
        EXPECT_FALSE(services::KetariServiceBase::is_token_related_error(message)) << message;
    }
}

class KetariClientOnFake : public ::testing::Test {
protected:
    KetariClientOnFake() : config(std::make_shared<vesk_core::ConfigService>()) {
        for (const auto& [key, value] : ketari.settings()) config->set_override(key, value);
        ketari.add_user("acme", Json{{"email", "ada@example.com"}, {"id", "u-1"}});
        tokens = ketari.issue_tokens("ada@example.com", "acme");
    }
    services::KetariUserInfoService client(auth::KetariAuth credentials) {
        return services::KetariUserInfoService(std::move(credentials), config, nullptr, nullptr);
    }
    vesk_test::FakeKetariServer ketari;
    std::shared_ptr<vesk_core::ConfigService> config;
    vesk_test::KetariTokens tokens;
};

TEST_F(KetariClientOnFake, AddressesFollowTheVersionAndOauthEndpointsGoToTheBase) {
    EXPECT_EQ(client(auth::KetariCredentials(tokens.access_token, "", "acme")).get_user_info()["id"], "u-1");
    config->set_override("KETARI_API_VERSION", "v2");
    EXPECT_EQ(client(auth::KetariCredentials(tokens.access_token, "", "acme")).get_user_info()["id"], "u-1");
    auto service = client(auth::KetariCredentials(tokens.access_token, "", "acme"));
    services::RequestOptions options;
    options.data = {{{"grant_type", "refresh_token"}, {"refresh_token", tokens.refresh_token}}};
    options.headers = {{"Tenant", "acme"}};
    options.basic_auth = {vesk_test::FakeKetariServer::kClientId, vesk_test::FakeKetariServer::kClientSecret};
    EXPECT_TRUE(service.make_request("POST", "/oauth/token", options).contains("access_token"));

    const auto sent = ketari.requests();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].path, "/v1/users/me");
    EXPECT_EQ(sent[1].path, "/v2/users/me");
    EXPECT_EQ(sent[2].path, "/oauth/token");
    // The oauth endpoint carries only what the caller gave: no bearer token, no JSON type.
    EXPECT_EQ(sent[2].header("tenant"), "acme");
    EXPECT_EQ(sent[2].header("content-type"), "application/x-www-form-urlencoded");
    EXPECT_TRUE(sent[2].basic_auth().has_value());
}

TEST_F(KetariClientOnFake, ARefreshWithoutAStoredAccountFailsWithTheRefreshMessage) {
    ketari.expire_access_tokens();
    try {
        client(auth::KetariCredentials(tokens.access_token, tokens.refresh_token, "acme")).get_user_info();
        FAIL() << "no error";
    } catch (const services::KetariRequestError& error) {
        EXPECT_EQ(error.message(), "Failed to refresh integration token: The credential holds no integration record to update");
        EXPECT_EQ(error.status_code(), 502);
    }
    try {
        client(auth::KetariCredentials(tokens.access_token, tokens.refresh_token, "acme")).refresh_token();
        FAIL() << "no error";
    } catch (const services::KetariRequestError& error) {
        EXPECT_EQ(error.message().rfind("Failed to refresh integration token: ", 0), 0u);
    }
    // Only the first request was sent; a token request of oauth endpoints is never renewed.
    EXPECT_EQ(ketari.calls(), 1u);
}

TEST_F(KetariClientOnFake, AHeaderWithControlCharactersIsNeverSent) {
    EXPECT_THROW(client(auth::KetariCredentials(tokens.access_token, "", "acme\r\nX-Injected: 1")).get_user_info(),
                 services::KetariRequestError);
    EXPECT_EQ(ketari.calls(), 0u);
}

TEST(IntegrationRefreshLocks, OneHolderPerRecordAndNoEntryLeftBehind) {
    vesk_server_plugins::common::IntegrationRefreshLocks locks;
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            for (int round = 0; round < 50; ++round) {
                const auto guard = locks.lock("record-1");
                const int now = ++inside;
                most = std::max(most.load(), now);
                std::this_thread::yield();
                --inside;
            }
        });
    }
    {
        // Another record is not held up by them.
        const auto other = locks.lock("record-2");
        EXPECT_GE(locks.entries(), 1u);
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(most.load(), 1);
    EXPECT_EQ(locks.entries(), 0u);
}

}  // namespace
}  // namespace ketari_client_test
