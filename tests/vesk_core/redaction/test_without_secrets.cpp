// The one door for outside words: a call's secrets, noted from the requests it sends and
// configured for the process, are hidden in every form from every text it passes on, and
// a text that quotes none leaves as it came.
#include "vesk_core/redaction/without_secrets.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/log_capture.hpp"
#include "support/whole_log.hpp"
#include "vesk_core/crypto/encoding.hpp"
#include "vesk_core/http_client/request_credentials.hpp"
#include "vesk_core/log/log.hpp"
#include "vesk_core/redaction/configured_secrets.hpp"
#include "vesk_core/redaction/log_line.hpp"
#include "vesk_core/redaction/outside_failure.hpp"
#include "vesk_core/redaction/secrets_of_call.hpp"
#include "vesk_core/threading/call_budget.hpp"
#include "vesk_core/threading/count_budget.hpp"

namespace without_secrets_test {
namespace {

using vesk_core::http_client::HttpRequest;
using vesk_core::redaction::KnownSecrets;
using vesk_core::redaction::without_secrets;
using vesk_core::threading::CallBudget;
using vesk_core::threading::CallBudgetScope;
using vesk_core::threading::CallLimits;

const std::string kBearer = "ghp_plantedUserToken0123456789abcdef";
const std::string kApiKey = "hub-key/with+marks=and spaces";
const std::string kAccess = "sandbox-access-token-0123456789";
const std::string kClientId = "app-client-id";
const std::string kClientSecret = "GOCSPX-client\"secret/0123";
const std::string kRefresh = "1//0refresh-token+value~end";
const std::string kVerifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
// A secret with a line feed after its 9th character: a log line holds it with a blank there.
const std::string kSplit = std::string("abcdefghi") + "\n" + "JKLMNOPQRSTUV";
const std::string kConfigured = "operator-configured-master-key-42";

// One request of each kind a plug-in sends: every credential of it is noted from the request alone.
std::vector<HttpRequest> requests_of_a_call() {
    HttpRequest api;
    api.header("Authorization", "Bearer " + kBearer).header("X-API-KEY", kApiKey).header("X-Access-Token", kAccess);
    HttpRequest token;
    token.basic_auth = std::make_pair(kClientId, kClientSecret);
    token.form({{"grant_type", "refresh_token"},
                {"refresh_token", kRefresh},
                {"code_verifier", kVerifier},
                {"client_secret", kSplit},
                {"redirect_uri", "https://app.example/callback"}});
    return {api, token};
}

std::shared_ptr<CallBudget> call_with_secrets() {
    auto configured = std::make_shared<KnownSecrets>();
    configured->add(kConfigured);
    vesk_core::redaction::install_configured_secrets(configured);
    auto call = std::make_shared<CallBudget>(CallLimits{});
    for (const auto& request : requests_of_a_call()) {
        vesk_core::http_client::note_credentials(request, vesk_core::redaction::secrets_of(*call));
    }
    return call;
}

vesk_test::NamedSecrets planted() {
    return {{"bearer token", kBearer},
            {"hub key", kApiKey},
            {"sandbox token", kAccess},
            {"client secret", kClientSecret},
            {"refresh token", kRefresh},
            {"verifier", kVerifier},
            {"split secret", kSplit},
            {"configured key", kConfigured}};
}

TEST(WithoutSecrets, HidesEveryNotedAndConfiguredSecretInEveryForm) {
    const CallBudgetScope scope(call_with_secrets());
    for (const auto& [name, value] : planted()) {
        for (const auto& form : vesk_test::quoted_forms(value)) {
            EXPECT_EQ(without_secrets("sent " + form + " back"), "sent [hidden] back") << name << " as " << form;
        }
    }
    // The Basic header as curl writes it (base64 and base64url, padded or not), and the pair
    // quoted as it is, whose id is no secret.
    const std::string pair = kClientId + ":" + kClientSecret;
    const std::string basic = vesk_core::crypto::base64_encode(pair);
    for (const auto& form : {basic, basic.substr(0, basic.find('=')), vesk_core::crypto::base64url_encode(pair)}) {
        EXPECT_EQ(without_secrets("Authorization: Basic " + form), "Authorization: Basic [hidden]") << form;
    }
    EXPECT_EQ(without_secrets(pair), kClientId + ":[hidden]");
    // A split secret first made one line, then hidden; and in a token refusal's log text.
    EXPECT_EQ(without_secrets(vesk_core::redaction::one_log_line("secret " + kSplit + " end")), "secret [hidden] end");
    KnownSecrets split;
    split.add(kSplit);
    const std::string description = "secret " + kSplit + " or " + vesk_core::redaction::blanked(kSplit);
    EXPECT_EQ(vesk_core::redaction::outside_failure_text({"road", 401, std::nullopt, description}, split),
              "road answered 401: secret [hidden] or [hidden]");
}

TEST(WithoutSecrets, LeavesTextsWithoutSecretsAsTheyCame) {
    const std::vector<std::string> kept{
        "", "GitHub API error 500: Server Error", "grant_type=refresh_token&redirect_uri=https://app.example/callback",
        "Bearer", kBearer.substr(0, 11), std::string("with\0nul", 8), "abcdefghi and more"};
    {
        const CallBudgetScope scope(call_with_secrets());
        for (const auto& text : kept) EXPECT_EQ(without_secrets(text), text);
    }
    // Outside any call, and in a call that sent no credential, nothing is read at all.
    EXPECT_EQ(without_secrets("sent " + kBearer), "sent " + kBearer);
    const CallBudgetScope plain(std::make_shared<CallBudget>());
    EXPECT_EQ(vesk_core::redaction::noted_secrets_of_current_call(), nullptr);
    EXPECT_FALSE(vesk_core::redaction::secrets_hidden("sent " + kBearer));
}

// A task of the call (a fan-out's own budget) knows the call's secrets and adds its own.
TEST(WithoutSecrets, ACountedPartOfTheCallSharesItsSecrets) {
    const CallBudgetScope scope(call_with_secrets());
    const auto part = vesk_core::threading::count_budget(4);
    ASSERT_NE(part, nullptr);
    {
        const CallBudgetScope within(part);
        HttpRequest request;
        request.header("Authorization", "token task-own-token-0123456789");
        vesk_core::http_client::note_credentials_with_call(request);
        EXPECT_EQ(without_secrets(kBearer), "[hidden]");
    }
    EXPECT_EQ(without_secrets("task-own-token-0123456789"), "[hidden]");
}

// Every logger's lines pass the door before any sink holds them.
TEST(WithoutSecrets, EveryLogLineOfTheCallIsMasked) {
    vesk_test::LogCapture captured({vesk_core::log::get("vesk_core.test.redaction")});
    {
        const CallBudgetScope scope(call_with_secrets());
        vesk_core::log::get("vesk_core.test.redaction")
            ->warn("The service said: {}", vesk_test::quoting_every_form(planted()));
    }
    const std::string log = captured.text();
    EXPECT_NE(log.find("The service said: could not use"), std::string::npos) << log;
    vesk_test::expect_no_secret_in(log, planted());
}

}  // namespace
}  // namespace without_secrets_test
