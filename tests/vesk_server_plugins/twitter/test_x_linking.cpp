// Linking an X account against the fake X: the authorization address, the PKCE
// verifier and challenge, the code exchange, the stored record, and the callback's
// outcomes (with the new tokens revoked when a step after the exchange fails).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "vesk_core/crypto/encoding.hpp"
#include "vesk_server_plugins/common/helper/integration.hpp"
#include "x_host.hpp"

namespace x_test {
namespace {

using vesk_server_plugins::twitter::TwitterApiPlugin;

bool is_urlsafe_base64(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_';
    });
}

// YYYY-MM-DDTHH:MM:SS, optionally ".ffffff", then "+00:00".
bool is_utc_iso(const std::string& text) {
    const std::string pattern = text.size() == 32 ? "dddd-dd-ddTdd:dd:dd.dddddd+00:00" : "dddd-dd-ddTdd:dd:dd+00:00";
    if (text.size() != pattern.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (pattern[i] == 'd' ? std::isdigit(static_cast<unsigned char>(text[i])) == 0 : pattern[i] != text[i]) return false;
    }
    return true;
}

class XLinking : public ::testing::Test {
protected:
    XHost host;
};

TEST(XPkce, TheChallengeIsTheRfc7636Vector) {
    EXPECT_EQ(TwitterApiPlugin::create_code_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST_F(XLinking, TheAddressHoldsSevenParametersInOrderFormEncoded) {
    const std::string url = host.start_url();
    const std::string auth = host.x.base_url() + "/i/oauth2/authorize?";
    ASSERT_EQ(url.rfind(auth, 0), 0u) << url;
    const auto pairs = XHost::query_pairs(url);
    std::vector<std::string> names;
    for (const auto& [name, value] : pairs) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"response_type", "client_id", "redirect_uri", "scope", "state",
                                               "code_challenge", "code_challenge_method"}));
    EXPECT_EQ(XHost::query_value(url, "client_id"), vesk_test::FakeXServer::kClientId);
    EXPECT_EQ(XHost::query_value(url, "redirect_uri"), host.redirect_uri());
    EXPECT_EQ(XHost::query_value(url, "code_challenge_method"), "S256");
    // As a form writes it: blanks as "+", the slash and colon of the redirect encoded.
    EXPECT_NE(url.find("&scope=tweet.read+users.email+users.read+follows.read+space.read+list.read+offline.access&"),
              std::string::npos);
    EXPECT_NE(url.find("redirect_uri=http%3A%2F%2F127.0.0.1%3A"), std::string::npos);
    const std::string raw_state = url.substr(url.find("&state=") + 7, url.find("&code_challenge=") - url.find("&state=") - 7);
    EXPECT_EQ(raw_state.find('='), std::string::npos) << "an '=' of the state must be %3D";

    // The state names client, user and state code only; the verifier stays here.
    const std::string state = XHost::query_value(url, "state");
    const Json payload = Json::parse(*vesk_server_plugins::common::helper::base64url_decode_padded(state));
    std::vector<std::string> members;
    for (auto it = payload.begin(); it != payload.end(); ++it) members.push_back(it.key());
    EXPECT_EQ(members, (std::vector<std::string>{"client_id", "user_id", "state_code"}));
    const auto verifier = host.cache->get(host.plugin().verifier_key(payload["state_code"].get<std::string>()));
    ASSERT_TRUE(verifier.has_value());
    EXPECT_EQ(verifier->size(), 86u);
    EXPECT_TRUE(is_urlsafe_base64(*verifier));
    const std::string challenge = XHost::query_value(url, "code_challenge");
    EXPECT_EQ(challenge.size(), 43u);
    EXPECT_EQ(challenge, TwitterApiPlugin::create_code_challenge(*verifier));
    EXPECT_EQ(url.find(*verifier), std::string::npos);

    const std::string other = host.start_url();
    EXPECT_NE(XHost::query_value(other, "code_challenge"), challenge);
}

TEST_F(XLinking, ALinkStoresTheUsernameTheTokensWithoutScopeAndAUtcExpiry) {
    const auto before = std::chrono::system_clock::now();
    const auto arrived = host.link("ada");
    ASSERT_EQ(arrived.status, 307) << arrived.body.dump();
    EXPECT_EQ(arrived.location, kCallback);

    const auto record = host.stored("ada");
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->auth_scopes, (std::vector<std::string>{"tweet.read", "users.read", "offline.access"}));
    const Json form = Json::parse(record->auth_string);
    EXPECT_FALSE(form.contains("scope"));
    std::vector<std::string> members;
    for (auto it = form.begin(); it != form.end(); ++it) members.push_back(it.key());
    EXPECT_EQ(members, (std::vector<std::string>{"token_type", "expires_in", "access_token", "refresh_token", "expires_at"}));
    EXPECT_TRUE(is_utc_iso(form["expires_at"].get<std::string>())) << form["expires_at"];
    const auto expires = vesk_server_plugins::handler::model::DateTime::parse(form["expires_at"].get<std::string>());
    const auto expected = std::chrono::duration_cast<std::chrono::microseconds>(before.time_since_epoch()).count() +
                          7200LL * 1'000'000;
    EXPECT_NEAR(static_cast<double>(expires->unix_micros()), static_cast<double>(expected), 5e6);

    // The exchange: code, grant type, verifier and redirect in the body, the client by Basic only.
    const auto forms = host.x.provider.token_forms();
    ASSERT_EQ(forms.size(), 1u);
    EXPECT_EQ(forms[0].at("grant_type"), "authorization_code");
    EXPECT_EQ(forms[0].at("redirect_uri"), host.redirect_uri());
    EXPECT_EQ(forms[0].at("code_verifier").size(), 86u);
    EXPECT_EQ(forms[0].count("client_id"), 0u);
    EXPECT_EQ(forms[0].at(std::string("basic:") + vesk_test::FakeXServer::kClientId), vesk_test::FakeXServer::kClientSecret);
}

TEST_F(XLinking, AStateWorksOnceAndAForeignOneReachesNoExchange) {
    const std::string url = host.start_url();
    const std::string state = XHost::query_value(url, "state");
    const std::string code = host.x.provider.issue_code("ada", host.redirect_uri(), XHost::query_value(url, "code_challenge"));
    ASSERT_EQ(host.arrive({{"state", state}, {"code", code}}).status, 307);
    const int exchanges = host.x.provider.token_requests();

    for (const auto& bad : {state, std::string("bm90LWEtc3RhdGU="), std::string()}) {
        const auto again = host.arrive({{"state", bad}, {"code", "code-x"}});
        EXPECT_EQ(again.status, 400) << bad;
        EXPECT_EQ(again.body.value("detail", ""), "invalid_request");
    }
    EXPECT_EQ(host.x.provider.token_requests(), exchanges);
}

struct CallbackCase {
    const char* name;
    std::function<void(XHost&)> arrange;
    bool with_code;
    const char* error;
    bool revokes;  // the exchange succeeded: its tokens must be revoked
};

TEST_F(XLinking, CallbackOutcomesKeepTheirCodeAndRevokeTokensGainedOnTheWay) {
    ASSERT_EQ(host.link("grace").status, 307);
    const std::vector<CallbackCase> cases{
        {"no code", [](XHost&) {}, false, "integration_error", false},
        {"token 400", [](XHost& h) { h.x.provider.fail_next("/2/oauth2/token", 400, R"({"error":"invalid_request"})"); },
         true, "integration_error", false},
        {"token 201", [](XHost& h) { h.x.provider.fail_next("/2/oauth2/token", 201, R"({"access_token":"a"})"); },
         true, "integration_error", false},
        {"token not JSON", [](XHost& h) { h.x.provider.fail_next("/2/oauth2/token", 200, "<html>", "text/html"); },
         true, "integration_error", false},
        {"no scope", [](XHost& h) { h.x.provider.trim_next_token_answers({"scope"}); }, true, "integration_error", true},
        {"users/me refused", [](XHost& h) { h.x.provider.fail_next("/2/users/me", 403, R"({"title":"Forbidden"})"); },
         true, "integration_error", true},
        {"already linked", [](XHost&) {}, true, "duplicate_user_error", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Json grace_before = host.stored_form("grace");
        c.arrange(host);
        const std::string url = host.start_url();
        const std::string state = XHost::query_value(url, "state");
        const std::string code =
            host.x.provider.issue_code("grace", host.redirect_uri(), XHost::query_value(url, "code_challenge"));
        const std::size_t revoked_before = host.x.provider.revocations().size();
        std::vector<std::pair<std::string, std::string>> query{{"state", state}};
        if (c.with_code) query.emplace_back("code", code);
        const auto arrived = host.arrive(query);
        EXPECT_EQ(arrived.status, 302);
        EXPECT_EQ(arrived.location, std::string(kCallback) + "?error=" + c.error);
        EXPECT_EQ(host.stored_form("grace"), grace_before);
        const auto revocations = host.x.provider.revocations();
        EXPECT_EQ(revocations.size() - revoked_before, c.revokes ? 2u : 0u);
        if (c.revokes) {
            EXPECT_EQ(revocations[revoked_before].hint, "access_token");
            EXPECT_EQ(revocations[revoked_before + 1].hint, "refresh_token");
            EXPECT_NE(revocations[revoked_before].token, grace_before["access_token"]);
        }
    }
}

}  // namespace
}  // namespace x_test
