// An X that quotes back what it was sent (its form with the PKCE verifier, the Basic
// client credentials), on every road by which linking an account fails: the whole log
// holds none of the call's secrets in any form.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/whole_log.hpp"
#include "vesk_core/crypto/encoding.hpp"
#include "x_host.hpp"

namespace x_test {
namespace {

using Secrets = vesk_test::NamedSecrets;

constexpr const char* kTokenPath = "/2/oauth2/token";
const std::string kPlantedTokens =
    R"({"token_type": "bearer", "expires_in": 7200, "access_token": "x-planted-access-token-0123456789",
        "refresh_token": "x-planted-refresh-token-0123456789", "scope": "tweet.read users.read offline.access"})";

TEST(XLinkLog, EveryFailingLinkRoadKeepsTheCallsSecretsOutOfTheLog) {
    XHost host;
    const std::string basic = vesk_core::crypto::base64_encode(std::string(vesk_test::FakeXServer::kClientId) + ":" +
                                                               vesk_test::FakeXServer::kClientSecret);
    const vesk_test::FailingRoad cases[] = {
        {"echo with the code as the error", [&](const Secrets&) { host.x.provider.echo_next_token_request(400, true); },
         "X's token endpoint answered 400 with an error code that is not one of OAuth's registered codes: could not "
         "use"},
        {"echo as an invalid request", [&](const Secrets&) { host.x.provider.echo_next_token_request(401, false); },
         "X's token endpoint answered 401 with error=invalid_request: could not use"},
        {"refusal quoting every form",
         [&](const Secrets& known) {
             host.x.provider.fail_next(kTokenPath, 400,
                                       vesk_core::Json{{"error", "invalid_grant"},
                                                       {"error_description", vesk_test::quoting_every_form(known)}}
                                           .dump());
         },
         "/2/oauth2/token (from TWITTER_TOKEN_URL) failed, because Failed to exchange code for token: X's token "
         "endpoint answered 400 with error=invalid_grant: could not use"},
        // Success statuses the road refuses: tokens in the answer all the same.
        {"201 with tokens", [&](const Secrets&) { host.x.provider.fail_next(kTokenPath, 201, kPlantedTokens); },
         "X's token endpoint answered 201"},
        {"account lookup refused",
         [&](const Secrets& known) {
             host.x.provider.fail_next(
                 "/2/users/me", 401,
                 vesk_core::Json{{"title", "Unauthorized"}, {"detail", vesk_test::quoting_every_form(known)}}.dump());
         },
         "/2/users/me (from TWITTER_API_URL) failed, because Failed to read the X account: X answered 401"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string url = host.start_url();
        host.x.provider.set_next_account("ada");
        httplib::Client browser("127.0.0.1", std::stoi(host.x.base_url().substr(host.x.base_url().rfind(':') + 1)));
        const auto consent = browser.Get(url.substr(url.find("/i/oauth2/authorize")).c_str());
        ASSERT_TRUE(consent);
        const std::string back = consent->get_header_value("Location");
        httplib::Params query;
        httplib::detail::parse_query_text(back.substr(back.find('?') + 1), query);
        // The long state last: a quotation cut to the relayed length still holds the others.
        const Secrets known{{"client secret", vesk_test::FakeXServer::kClientSecret},
                            {"code", query.find("code")->second},
                            {"Basic credentials", basic},
                            {"state", query.find("state")->second}};
        c.fail(known);
        const auto forms_before = host.x.provider.token_forms().size();

        std::string log;
        {
            vesk_test::WholeLog whole;
            EXPECT_EQ(host.arrive_at(back.substr(back.find("/connectors/"))).location,
                      std::string(kCallback) + "?error=integration_error");
            log = whole.text();
        }
        EXPECT_NE(log.find("Linking an account on twitter failed (integration_error): "), std::string::npos) << log;
        EXPECT_NE(log.find(c.cause), std::string::npos) << log;
        Secrets planted = known;
        planted.emplace_back("planted access token", "x-planted-access-token-0123456789");
        planted.emplace_back("planted refresh token", "x-planted-refresh-token-0123456789");
        // The verifier was the plug-in's own: what the token endpoint read of it.
        const auto forms = host.x.provider.token_forms();
        for (auto at = forms_before; at < forms.size(); ++at) {
            if (const auto verifier = forms[at].find("code_verifier"); verifier != forms[at].end()) {
                planted.emplace_back("verifier", verifier->second);
            }
        }
        vesk_test::expect_no_secret_in(log, planted);
    }
}

}  // namespace
}  // namespace x_test
