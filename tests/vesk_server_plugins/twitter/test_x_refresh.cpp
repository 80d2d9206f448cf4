// Tokens of an X integration: used while valid, refreshed once when expired (also for
// a burst of requests, and across processes sharing the cache), stored in UTC, with
// what X leaves out of its answer kept from the record.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "support/whole_log.hpp"
#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/crypto/encoding.hpp"
#include "vesk_server_plugins/twitter/auth/token_form.hpp"
#include "x_host.hpp"

namespace x_test {
namespace {

namespace token_form = vesk_server_plugins::twitter::auth;

class XRefresh : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(host.link("ada").status, 307); }
    Answer search() { return host.call("POST", "/connectors/twitter/tweet_search", host.user(), Json{{"query", "a"}}); }
    // Another process holding the shared refresh lock of `identifier`: it stores new tokens
    // (valid for an hour) 200 ms later and lets go. Returns them (access, refresh).
    std::pair<std::string, std::string> refresh_in_other_process(const std::string& identifier) {
        const std::string lock_key =
            vesk_core::cache::CacheService::build_key("twitter-refresh-lock-" + host.stored(identifier)->id);
        EXPECT_TRUE(host.cache->set_if_absent(lock_key, "1", std::chrono::seconds(15)));
        auto tokens = host.x.provider.issue_tokens(identifier);
        other_ = std::thread([this, identifier, lock_key, tokens] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            Json form = host.stored_form(identifier);
            form["access_token"] = tokens.first;
            form["refresh_token"] = tokens.second;
            form["expires_at"] = token_form::expires_at_text(token_form::now_unix_micros(), 3600);
            host.overwrite_form(identifier, form);
            host.cache->delete_key(lock_key);
        });
        return tokens;
    }
    void TearDown() override {
        if (other_.joinable()) other_.join();
    }
    XHost host;
    std::thread other_;
};

TEST(XTokenForm, ExpiryIsStrictAndANaiveValueIsLocalTime) {
    const std::int64_t now = 1'700'000'000'000'000;
    const std::string text = token_form::expires_at_text(now, 0);
    EXPECT_EQ(text, "2023-11-14T22:13:20+00:00");
    EXPECT_FALSE(token_form::has_expired(Json{{"expires_at", text}}, now));
    EXPECT_TRUE(token_form::has_expired(Json{{"expires_at", text}}, now + 1));
    EXPECT_EQ(token_form::expires_at_text(now + 5, 0), "2023-11-14T22:13:20.000005+00:00");

    // Without offset: the server's local reading of that instant.
    std::time_t seconds = static_cast<std::time_t>(now / 1'000'000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char naive[32];
    std::strftime(naive, sizeof naive, "%Y-%m-%dT%H:%M:%S", &local);
    EXPECT_EQ(token_form::expires_at_micros(Json{{"expires_at", naive}}), now);
    for (const Json& bad : {Json::object(), Json{{"expires_at", "soon"}}, Json{{"expires_at", 5}}}) {
        EXPECT_THROW(token_form::expires_at_micros(bad), vesk_core::VeskException);
    }
    EXPECT_EQ(token_form::scopes_of(Json{{"scope", "a  b"}}), (std::vector<std::string>{"a", "", "b"}));
}

TEST_F(XRefresh, AValidTokenIsUsedAsStoredAndAnExpiredOneIsRefreshedAndStored) {
    ASSERT_EQ(search().status, 200);
    EXPECT_EQ(host.x.provider.refresh_requests(), 0);

    const Json before = host.stored_form("ada");
    host.expire("ada");
    ASSERT_EQ(search().status, 200);
    EXPECT_EQ(host.x.provider.refresh_requests(), 1);
    const auto forms = host.x.provider.token_forms();
    EXPECT_EQ(forms.back().at("grant_type"), "refresh_token");
    EXPECT_EQ(forms.back().at("refresh_token"), before["refresh_token"]);
    EXPECT_EQ(forms.back().count("client_id"), 0u);
    const Json after = host.stored_form("ada");
    EXPECT_NE(after["access_token"], before["access_token"]);
    EXPECT_NE(after["refresh_token"], before["refresh_token"]);
    EXPECT_FALSE(after.contains("scope"));
    EXPECT_FALSE(token_form::has_expired(after, token_form::now_unix_micros()));
    EXPECT_EQ(host.x.api_requests().back().header("authorization"), "Bearer " + after["access_token"].get<std::string>());
}

TEST_F(XRefresh, AnswersWithoutScopeOrRefreshTokenKeepTheRecordsOnes) {
    const auto scopes = host.stored("ada")->auth_scopes;
    const Json before = host.stored_form("ada");
    host.expire("ada");
    host.x.provider.trim_next_token_answers({"scope", "refresh_token"});
    ASSERT_EQ(search().status, 200);
    EXPECT_EQ(host.stored("ada")->auth_scopes, scopes);
    EXPECT_EQ(host.stored_form("ada")["refresh_token"], before["refresh_token"]);
}

TEST_F(XRefresh, AnAnswerWithoutLifetimeIsStoredAndItsTokenUsedUntilXRefusesIt) {
    host.expire("ada");
    host.x.provider.trim_next_token_answers({"expires_in"});
    ASSERT_EQ(search().status, 200);
    const Json unknown = host.stored_form("ada");
    EXPECT_FALSE(unknown.contains("expires_at"));
    EXPECT_TRUE(host.x.provider.is_refresh_token_active(unknown["refresh_token"].get<std::string>()));
    ASSERT_EQ(search().status, 200);
    EXPECT_EQ(host.x.provider.refresh_requests(), 1);

    // X ends the token: the refusal refreshes once, also for requests meeting it together,
    // and the call goes out again with the new token.
    host.x.provider.expire_access_tokens();
    std::vector<std::future<int>> calls;
    for (int i = 0; i < 4; ++i) calls.push_back(std::async(std::launch::async, [this] { return search().status; }));
    for (auto& call : calls) EXPECT_EQ(call.get(), 200);
    EXPECT_EQ(host.x.provider.refresh_requests(), 2);
    const Json renewed = host.stored_form("ada");
    EXPECT_EQ(host.x.provider.token_forms().back().at("refresh_token"), unknown["refresh_token"]);
    EXPECT_TRUE(renewed.contains("expires_at"));
    EXPECT_EQ(host.x.api_requests().back().header("authorization"),
              "Bearer " + renewed["access_token"].get<std::string>());

    // A token with a known lifetime is not refreshed on a refusal: X's 401 is the answer.
    host.x.provider.expire_access_tokens();
    EXPECT_EQ(search().status, 400);
    EXPECT_EQ(host.x.provider.refresh_requests(), 2);
}

// A token endpoint that quotes the refresh back (the refresh token, the Basic header of
// the client's credentials) gives neither to the caller, over HTTP or MCP, nor to the log.
TEST_F(XRefresh, ARefusedRefreshSaysWhatItDidAndQuotesNoSecret) {
    host.expire("ada");
    const std::string refresh = host.stored_form("ada").at("refresh_token").get<std::string>();
    const std::string basic = vesk_core::crypto::base64_encode(std::string(vesk_test::FakeXServer::kClientId) + ":" +
                                                               vesk_test::FakeXServer::kClientSecret);
    const vesk_test::NamedSecrets planted{
        {"refresh token", refresh}, {"client secret", vesk_test::FakeXServer::kClientSecret}, {"Basic", basic}};
    const std::string echoed =
        Json{{"error", "invalid_request"}, {"error_description", vesk_test::quoting_every_form(planted)}}.dump();
    std::string answers;
    std::string log;
    {
        vesk_test::WholeLog whole;
        host.x.provider.fail_next("/2/oauth2/token", 400, echoed);
        const auto refused = search();
        EXPECT_EQ(refused.status, 401);
        EXPECT_EQ(refused.body.value("detail", ""), "The access token refresh failed at X's token endpoint (status 400).");
        answers += refused.body.dump();
        host.x.provider.fail_next("/2/oauth2/token", 400, echoed);
        answers += host.mcp_call("twitter", "twitter_tweet_search", Json{{"request", {{"query", "a"}}}},
                                 host.key + ":" + host.token)
                       .dump();
        log = whole.text();
    }
    EXPECT_NE(answers.find("The access token refresh failed at X's token endpoint (status 400)."), std::string::npos)
        << answers;
    vesk_test::expect_no_secret_in(answers, planted);
    vesk_test::expect_no_secret_in(log, planted);
}

TEST_F(XRefresh, RefusalsAndEmptyTokens) {
    const Json form = host.stored_form("ada");
    host.expire("ada");
    const Json expired = host.stored_form("ada");
    host.x.clear_api_requests();
    host.x.provider.fail_next("/2/oauth2/token", 400, R"({"error":"invalid_request","error_description":"Value passed for the token was invalid."})");
    const auto refused = search();
    EXPECT_EQ(refused.status, 401);
    EXPECT_EQ(refused.body.value("detail", ""),
              "The access token refresh failed at X's token endpoint (status 400).");
    EXPECT_EQ(host.stored_form("ada"), expired);
    EXPECT_TRUE(host.x.api_requests().empty());

    // A renewal answer without a usable access token is not stored: that call fails, the
    // record keeps its tokens with the access token expired, and the next call renews.
    const auto without_expiry = [](Json form) {
        form.erase("expires_at");
        return form;
    };
    for (const char* answer : {R"({"token_type":"bearer","expires_in":7200,"scope":"tweet.read"})",
                               R"({"token_type":"bearer","access_token":null,"expires_in":7200})",
                               R"({"token_type":"bearer","access_token":"","expires_in":7200})"}) {
        host.x.provider.fail_next("/2/oauth2/token", 200, answer);
        const auto empty = search();
        EXPECT_EQ(empty.status, 404) << answer;
        EXPECT_EQ(empty.body.value("detail", ""), "Access token not found, failed to refresh token");
        const Json kept = host.stored_form("ada");
        EXPECT_EQ(without_expiry(kept), without_expiry(expired));
        EXPECT_TRUE(token_form::has_expired(kept, token_form::now_unix_micros()));
    }
    const int refreshes = host.x.provider.refresh_requests();
    ASSERT_EQ(search().status, 200);
    EXPECT_EQ(host.x.provider.refresh_requests(), refreshes + 1);
    EXPECT_TRUE(host.x.provider.is_refresh_token_active(host.stored_form("ada")["refresh_token"].get<std::string>()));

    // A refresh token X rotated in such an answer replaces the spent one.
    host.expire("ada");
    host.x.provider.fail_next("/2/oauth2/token", 200, R"({"access_token":"","expires_in":60,"refresh_token":"r2"})");
    const auto empty = search();
    EXPECT_EQ(empty.status, 404);
    EXPECT_EQ(empty.body.value("detail", ""), "Access token not found, failed to refresh token");
    EXPECT_EQ(host.stored_form("ada")["refresh_token"], "r2");

    Json blank = form;
    blank["access_token"] = "";
    host.overwrite_form("ada", blank);
    EXPECT_EQ(search().body.value("detail", ""), "Failed to get access token");
}

TEST_F(XRefresh, ABurstOnAnExpiredTokenRefreshesOnce) {
    host.expire("ada");
    host.x.provider.set_token_delay(std::chrono::milliseconds(100));
    std::vector<std::future<int>> calls;
    for (int i = 0; i < 16; ++i) calls.push_back(std::async(std::launch::async, [this] { return search().status; }));
    for (auto& call : calls) EXPECT_EQ(call.get(), 200);
    EXPECT_EQ(host.x.provider.refresh_requests(), 1);
}

TEST_F(XRefresh, ARemovalDuringARenewalWaitsForItAndRevokesTheRenewedTokens) {
    const Json before = host.stored_form("ada");
    host.expire("ada");
    host.x.provider.set_token_delay(std::chrono::milliseconds(300));
    const int token_requests = host.x.provider.token_requests();
    auto renewal = std::async(std::launch::async, [this] { return search().status; });
    while (host.x.provider.token_requests() == token_requests) std::this_thread::sleep_for(std::chrono::milliseconds(2));

    // The renewal has spent the stored refresh token and waits for X's answer.
    const auto removed = host.call("DELETE", "/connectors/twitter/integrations/ada", host.user());
    renewal.get();  // 200, or X's refusal when the removal revoked the token first
    EXPECT_EQ(removed.body["data"], Json({{"success", true}})) << removed.body.dump();
    EXPECT_FALSE(host.stored("ada").has_value());
    EXPECT_EQ(host.x.provider.refresh_requests(), 1);

    // What the removal revoked is what the renewal stored, not the tokens it replaced.
    std::vector<std::string> revoked_refresh;
    for (const auto& revocation : host.x.provider.revocations()) {
        if (revocation.hint == "refresh_token") revoked_refresh.push_back(revocation.token);
    }
    ASSERT_EQ(revoked_refresh.size(), 1u);
    EXPECT_NE(revoked_refresh.front(), before["refresh_token"]);
    EXPECT_FALSE(host.x.provider.is_refresh_token_active(revoked_refresh.front()));

    // A removal waits for a refresh another process holds in the shared lock too.
    ASSERT_EQ(host.link("grace").status, 307);
    const auto refresh = refresh_in_other_process("grace").second;
    const auto removed_grace = host.call("DELETE", "/connectors/twitter/integrations/grace", host.user());
    other_.join();
    EXPECT_EQ(removed_grace.body["data"], Json({{"success", true}})) << removed_grace.body.dump();
    EXPECT_FALSE(host.x.provider.is_refresh_token_active(refresh));
    EXPECT_FALSE(host.stored("grace").has_value());
}

TEST_F(XRefresh, ARefreshHeldByAnotherProcessIsWaitedForAndItsTokenUsed) {
    host.expire("ada");
    const auto access = refresh_in_other_process("ada").first;
    const auto answer = search();
    other_.join();
    EXPECT_EQ(answer.status, 200) << answer.body.dump();
    EXPECT_EQ(host.x.provider.refresh_requests(), 0);
    EXPECT_EQ(host.x.api_requests().back().header("authorization"), "Bearer " + access);
}

}  // namespace
}  // namespace x_test
