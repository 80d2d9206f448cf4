// POST /userinfo and the tool ketari_userinfo against the fake service: the credential
// of each request, the record as UserInfo, the refresh of a rejected token and its
// serialisation, and the errors.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "ketari_host.hpp"
#include "support/whole_log.hpp"
#include "vesk_core/cache/cache_service.hpp"
#include "vesk_server_plugins/auth/bearer.hpp"
#include "vesk_server_plugins/common/refresh_lock.hpp"
#include "vesk_server_plugins/common/single_refresh.hpp"

namespace ketari_test {
namespace {

// A default credential that carries its tenant, as one for master keys has to.
class TenantBearer : public vesk_server_plugins::auth::AuthenticationScheme {
public:
    TenantBearer(std::string token, std::string tenant) : token_(std::move(token)), tenant_(std::move(tenant)) {}
    std::string get_token() const override { return token_; }
    vesk_server_plugins::auth::Headers to_headers() const override {
        return {{"Authorization", "Bearer " + token_}, {"Tenant", tenant_}};
    }
    std::string to_json() const override { return "{}"; }

private:
    std::string token_;
    std::string tenant_;
};

class KetariUserInfo : public ::testing::Test {
protected:
    Answer userinfo(const httplib::Headers& headers) { return host.call("POST", "/connectors/ketari/userinfo", headers); }
    KetariHost host;
};

TEST_F(KetariUserInfo, TheRecordIsAnsweredAsUserInfoOverHttpAndMcp) {
    ASSERT_EQ(host.link("ada@example.com", "acme").status, 307);
    const Json expected{{"id", "u-1"},
                        {"email", "ada@example.com"},
                        {"username", "ada"},
                        {"employee", {{"id", "e-1"}, {"name", "Ada Lovelace"}}},
                        {"roles", {{{"id", "r-1"}, {"name", "admin"}, {"active", true}}}}};
    host.ketari.clear_requests();
    const auto answer = userinfo(host.user());
    ASSERT_EQ(answer.status, 200) << answer.body.dump();
    EXPECT_EQ(answer.body, Json({{"data", expected}, {"meta", nullptr}}));

    const auto sent = host.ketari.requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "GET");
    EXPECT_EQ(sent[0].path, "/v1/users/me");
    EXPECT_EQ(sent[0].header("authorization"), "Bearer " + host.stored_form("ada@example.com_acme")["access_token"].get<std::string>());
    EXPECT_EQ(sent[0].header("tenant"), "acme");
    EXPECT_EQ(sent[0].header("content-type"), "application/json");
    EXPECT_TRUE(sent[0].body.empty());

    const Json result = host.mcp_call("ketari", "ketari_userinfo", Json::object(), host.key + ":" + host.token);
    ASSERT_FALSE(result.is_null());
    EXPECT_FALSE(result.value("isError", false)) << result.dump();
    EXPECT_EQ(result["structuredContent"]["data"], expected);

    // Without employee (absent or null) and with no roles.
    ASSERT_EQ(host.link("grace@example.com", "acme").status, 307);
    EXPECT_EQ(userinfo(host.user("grace@example.com_acme")).body["data"],
              Json({{"id", "u-2"}, {"email", "grace@example.com"}, {"username", "grace"}, {"employee", nullptr},
                    {"roles", Json::array()}}));
}

TEST_F(KetariUserInfo, ARecordThatDoesNotFitIsTheServicesFault) {
    ASSERT_EQ(host.link("ada@example.com", "acme").status, 307);
    host.ketari.fail_next("/v1/users/me", 200, Json{{"id", "u-1"}, {"username", "ada"}, {"roles", Json::array()}}.dump());
    const auto answer = userinfo(host.user());
    EXPECT_EQ(answer.status, 502);
    EXPECT_NE(answer.body["detail"].get<std::string>().find("email"), std::string::npos) << answer.body.dump();
}

TEST_F(KetariUserInfo, TheAccountIsChosenByTheHeaderAndAMissingOneIs404WithoutACall) {
    const auto none = userinfo(host.user());
    EXPECT_EQ(none.status, 404);
    EXPECT_EQ(none.body["detail"], "Integration does not exist: No DEFAULT account found on ketari. Please integrate first.");
    EXPECT_EQ(userinfo(host.user("ada@example.com_globex")).body["detail"],
              "Integration does not exist: No ada@example.com_globex account found on ketari. Please integrate first.");
    EXPECT_EQ(host.ketari.calls(), 0u);

    ASSERT_EQ(host.link("ada@example.com", "acme").status, 307);
    ASSERT_EQ(host.link("ada@example.com", "globex").status, 307);
    EXPECT_EQ(userinfo(host.user()).body["data"]["username"], "ada");
    EXPECT_EQ(userinfo(host.user("ada@example.com_globex")).body["data"]["username"], "ada.g");

    // Identity failures come before any call.
    EXPECT_EQ(userinfo({{"X-Api-Key", host.key}, {"Authorization", "bearer " + host.token}}).status, 401);
    EXPECT_EQ(userinfo({{"X-Api-Key", "no-such-key"}, {"Authorization", "Bearer " + host.token}}).status, 401);
}

TEST_F(KetariUserInfo, AStoredFormThatCannotBeReadIs500QuotingNoTokenBeforeAnyCall) {
    ASSERT_EQ(host.link("ada@example.com", "acme").status, 307);
    const struct {
        const char* form;
        const char* detail;
    } cases[] = {
        {R"({"access_token": "secret-abc", "refresh_token": "secret-def"})", "The stored ketari credential has no member 'tenant'"},
        {R"({"access_token": "secret-abc", "tenant": "acme"})", "The stored ketari credential has no member 'refresh_token'"},
        {R"({"access_token": "secret-abc", "refresh_token": 5, "tenant": "acme"})",
         "The stored ketari credential member 'refresh_token' is not text"},
        {R"({"access_token": "secret-abc")", "The stored ketari credential is not JSON"},
        {R"(["secret-abc"])", "The stored ketari credential is not a JSON object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        host.overwrite_form("ada@example.com_acme", c.form);
        host.ketari.clear_requests();
        const auto answer = userinfo(host.user());
        EXPECT_EQ(answer.status, 500);
        EXPECT_EQ(answer.body["detail"], c.detail);
        EXPECT_EQ(answer.body.dump().find("secret"), std::string::npos);
        EXPECT_EQ(host.ketari.calls(), 0u);
    }
}

TEST_F(KetariUserInfo, MasterKeysGetTheDefaultCredentialNeverRefreshed) {
    const auto unset = userinfo(KetariHost::master());
    EXPECT_EQ(unset.status, 503);
    EXPECT_EQ(unset.body["detail"], "No default Ketari credential is set for master-key requests on ketari.");

    const auto tokens = host.ketari.issue_tokens("grace@example.com", "acme");
    host.ketari_plugin().with_authentication_scheme(std::make_shared<TenantBearer>(tokens.access_token, "acme"));
    host.ketari.clear_requests();
    // Either listed key, without an Authorization header; the account header is not read.
    auto headers = KetariHost::master();
    headers.emplace("x-vesk-integration", "nobody");
    EXPECT_EQ(userinfo(headers).body["data"]["email"], "grace@example.com");
    EXPECT_EQ(userinfo({{"X-Api-Key", "other-master"}}).body["data"]["email"], "grace@example.com");
    const auto sent = host.ketari.requests().back();
    EXPECT_EQ(sent.header("authorization"), "Bearer " + tokens.access_token);
    EXPECT_EQ(sent.header("tenant"), "acme");
    EXPECT_EQ(sent.header("content-type"), "application/json");

    // A rejected default token is not refreshed: there is no account to update.
    host.ketari.expire_access_tokens();
    host.ketari.clear_requests();
    const auto expired = userinfo(KetariHost::master());
    EXPECT_EQ(expired.status, 502);
    EXPECT_EQ(expired.body["detail"], "The ketari service answered 401 to GET " + host.ketari.base_url() +
                                          "/v1/users/me: Invalid or expired token");
    EXPECT_EQ(host.ketari.calls(), 1u);

    // The next request sees a replaced scheme.
    const auto other = host.ketari.issue_tokens("ada@example.com", "globex");
    host.ketari_plugin().with_authentication_scheme(std::make_shared<TenantBearer>(other.access_token, "globex"));
    EXPECT_EQ(userinfo(KetariHost::master()).body["data"]["username"], "ada.g");
}

TEST_F(KetariUserInfo, ARejectedTokenIsRefreshedOnceStoredAndTheCallRepeatedOnce) {
    ASSERT_EQ(host.link("ada@example.com", "acme").status, 307);
    const Json linked = host.stored_form("ada@example.com_acme");
    host.ketari.expire_access_tokens();
    host.ketari.clear_requests();
    const auto answer = userinfo(host.user());
    ASSERT_EQ(answer.status, 200) << answer.body.dump();
    const auto sent = host.ketari.requests();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[1].path, "/oauth/token");
    EXPECT_EQ(sent[1].body, "grant_type=refresh_token&refresh_token=" + linked["refresh_token"].get<std::string>());
    EXPECT_EQ(sent[1].header("tenant"), "acme");
    EXPECT_EQ(sent[1].header("content-type"), "application/x-www-form-urlencoded");
    const Json renewed = host.stored_form("ada@example.com_acme");
    EXPECT_EQ(renewed["tenant"], "acme");
    EXPECT_EQ(sent[2].header("authorization"), "Bearer " + renewed["access_token"].get<std::string>());
    EXPECT_EQ(host.stored("ada@example.com_acme")->auth_scopes, (std::vector<std::string>{"users:read", "employees:read"}));
}

// How an error answer of the user endpoint is handled: which ones refresh, and what the
// caller sees. Three requests at most.
TEST_F(KetariUserInfo, ErrorAnswersRefreshOnlyForATokenMessage) {
    ASSERT_EQ(host.link("ada@example.com", "acme").status, 307);
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::string content_type;
        std::size_t requests;
        int answer;
    };
    const std::vector<Case> cases{
        {"500 naming a token", 500, Json{{"message", "Upstream TOKEN check failed"}}.dump(), "application/json", 3, 200},
        {"bearer in any case", 403, Json{{"message", "BeArEr rejected"}}.dump(), "application/json", 3, 200},
        {"401 without token words", 401, Json{{"message", "Access denied"}}.dump(), "application/json", 1, 502},
        {"no message", 401, Json{{"error", "invalid_token"}}.dump(), "application/json", 1, 502},
        {"body not JSON", 401, "token expired", "text/plain", 1, 502},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.ketari.fail_next("/v1/users/me", c.status, c.body, c.content_type);
        host.ketari.clear_requests();
        const auto answer = userinfo(host.user());
        EXPECT_EQ(answer.status, c.answer) << answer.body.dump();
        EXPECT_EQ(host.ketari.calls(), c.requests);
        if (c.answer == 502) {
            EXPECT_EQ(answer.body["detail"].get<std::string>().rfind("The ketari service answered " + std::to_string(c.status), 0), 0u);
        }
    }

    // Rejected again after the refresh: the second answer is final.
    host.ketari.clear_requests();
    host.ketari.fail_next("/v1/users/me", 401, Json{{"message", "Invalid token"}}.dump(), "application/json", 2);
    const auto twice = userinfo(host.user());
    EXPECT_EQ(twice.status, 502);
    EXPECT_EQ(twice.body["detail"], "The ketari service answered 401 to GET " + host.ketari.base_url() +
                                        "/v1/users/me: Invalid token");
    EXPECT_EQ(host.ketari.calls(), 3u);
}

TEST_F(KetariUserInfo, RefreshFailuresTellWhatFailed) {
    ASSERT_EQ(host.link("ada@example.com", "acme").status, 307);
    host.ketari.expire_access_tokens();
    const std::string before = host.stored("ada@example.com_acme")->auth_string;

    // The token endpoint quotes the refresh back: the caller is told the status alone.
    const vesk_test::NamedSecrets planted{
        {"refresh token", Json::parse(before).at("refresh_token").get<std::string>()},
        {"client secret", vesk_test::FakeKetariServer::kClientSecret}};
    host.ketari.fail_next("/oauth/token", 400, Json{{"message", vesk_test::quoting_every_form(planted)}}.dump());
    std::string log;
    vesk_test::HostAnswer refused;
    {
        vesk_test::WholeLog whole;
        refused = userinfo(host.user());
        log = whole.text();
    }
    EXPECT_EQ(refused.status, 502);
    EXPECT_EQ(refused.body["detail"], "Failed to refresh integration token: The access token refresh failed at the "
                                      "ketari service's token endpoint (status 400).");
    vesk_test::expect_no_secret_in(refused.body.dump() + log, planted);
    EXPECT_EQ(host.stored("ada@example.com_acme")->auth_string, before);

    // An answer without a usable access token: nothing stored, that call fails, and the
    // next one renews again.
    for (const Json& answer : {Json{{"token_type", "Bearer"}, {"scope", "x"}},
                               Json{{"token_type", "Bearer"}, {"access_token", nullptr}},
                               Json{{"token_type", "Bearer"}, {"access_token", ""}}}) {
        host.ketari.fail_next("/oauth/token", 200, answer.dump());
        const auto empty = userinfo(host.user());
        EXPECT_EQ(empty.status, 502) << answer.dump();
        EXPECT_EQ(empty.body["detail"],
                  "Failed to automatically refresh integration token. Errors: Invalid or expired token");
        EXPECT_EQ(host.stored("ada@example.com_acme")->auth_string, before);
    }
    const int refreshes = static_cast<int>(host.ketari.refreshes());
    EXPECT_EQ(userinfo(host.user()).status, 200);
    EXPECT_EQ(static_cast<int>(host.ketari.refreshes()), refreshes + 1);

    // A rotated refresh token in such an answer replaces the spent one; nothing else does.
    host.ketari.expire_access_tokens();
    const Json kept = host.stored_form("ada@example.com_acme");
    host.ketari.fail_next("/oauth/token", 200, Json{{"access_token", ""}, {"refresh_token", "rotated"}}.dump());
    EXPECT_EQ(userinfo(host.user()).status, 502);
    Json rotated = kept;
    rotated["refresh_token"] = "rotated";
    EXPECT_EQ(host.stored_form("ada@example.com_acme"), rotated);

    // No service at all.
    host.config->set_override("KETARI_BASE_URL", "http://127.0.0.1:1");
    const auto unreachable = userinfo(host.user());
    EXPECT_EQ(unreachable.status, 502);
    EXPECT_EQ(unreachable.body["detail"].get<std::string>().rfind("The ketari service could not be reached: ", 0), 0u);
    host.config->set_override("KETARI_BASE_URL", "");
    const auto unset = userinfo(host.user());
    EXPECT_EQ(unset.status, 503);
    EXPECT_EQ(unset.body["detail"], "KETARI_BASE_URL is not configured; the ketari service cannot be reached.");
}

TEST_F(KetariUserInfo, ConcurrentRejectionsOfOneAccountMakeOneRefresh) {
    ASSERT_EQ(host.link("ada@example.com", "acme").status, 307);
    host.ketari.set_delay(std::chrono::milliseconds(20));
    host.ketari.expire_access_tokens();
    host.ketari.clear_requests();
    constexpr int kCallers = 16;
    std::atomic<int> ready{0};
    std::vector<std::future<Answer>> answers;
    for (int i = 0; i < kCallers; ++i) {
        answers.push_back(std::async(std::launch::async, [&] {
            ++ready;
            while (ready < kCallers) std::this_thread::yield();
            return userinfo(host.user());
        }));
    }
    for (auto& answer : answers) EXPECT_EQ(answer.get().status, 200);
    EXPECT_EQ(host.ketari.refreshes(), 1u);
    // Callers that read the record after the refresh was stored need no repeat.
    EXPECT_LE(host.ketari.calls(), 2u * kCallers + 1);
    EXPECT_EQ(host.ketari_plugin().single_refresh()->process_locks()->entries(), 0u);

    // The read hook takes the same lock: racing with requests it still refreshes with
    // the refresh token stored last, so nothing is refused.
    host.ketari.expire_access_tokens();
    host.ketari.clear_requests();
    auto reading = std::async(std::launch::async, [&] {
        return host.call("GET", "/connectors/ketari/integrations/ada@example.com_acme", host.user());
    });
    auto asking = std::async(std::launch::async, [&] { return userinfo(host.user()); });
    EXPECT_EQ(asking.get().status, 200);
    EXPECT_TRUE(reading.get().body["data"].contains("auth_string"));
    EXPECT_LE(host.ketari.refreshes(), 2u);
    EXPECT_TRUE(host.ketari.is_refresh_token_active(host.stored_form("ada@example.com_acme")["refresh_token"].get<std::string>()));
}


TEST_F(KetariUserInfo, ARenewalHeldByAnotherProcessIsWaitedForAndItsTokenUsed) {
    ASSERT_EQ(host.link("ada@example.com", "acme").status, 307);
    const auto record = *host.stored("ada@example.com_acme");
    host.ketari.expire_access_tokens();
    // Another process on the same cache holds the account's renewal lock; it stores new
    // tokens 200 ms later and lets go.
    const std::string lock_key =
        vesk_core::cache::CacheService::build_key(vesk_server_plugins::common::SingleRefresh::lock_name(record));
    ASSERT_TRUE(host.cache->set_if_absent(lock_key, "1", std::chrono::seconds(15)));
    const auto tokens = host.ketari.issue_tokens("ada@example.com", "acme");
    std::thread other([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        Json form = host.stored_form("ada@example.com_acme");
        form["access_token"] = tokens.access_token;
        form["refresh_token"] = tokens.refresh_token;
        host.overwrite_form("ada@example.com_acme", form.dump());
        host.cache->delete_key(lock_key);
    });
    host.ketari.clear_requests();
    const auto answer = userinfo(host.user());
    other.join();
    EXPECT_EQ(answer.status, 200) << answer.body.dump();
    EXPECT_EQ(host.ketari.refreshes(), 0u);
    EXPECT_EQ(host.ketari.requests_to("/v1/users/me").back().header("authorization"), "Bearer " + tokens.access_token);
}

}  // namespace
}  // namespace ketari_test
