// A ketari service that quotes back what it was sent, or answers its token endpoint with
// a success status the sign-in does not take, on every road by which linking an account
// fails: the whole log holds none of the call's secrets in any form.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ketari_host.hpp"
#include "support/whole_log.hpp"
#include "vesk_core/crypto/encoding.hpp"

namespace ketari_test {
namespace {

using Secrets = vesk_test::NamedSecrets;

const std::string kPlantedTokens =
    R"({"access_token": "ketari-planted-access-0123456789", "refresh_token": "ketari-planted-refresh-0123456789",
        "token_type": "Bearer", "expires_in": 3600, "scope": "read"})";

TEST(KetariLinkLog, EveryFailingLinkRoadKeepsTheCallsSecretsOutOfTheLog) {
    KetariHost host;
    const std::string basic = vesk_core::crypto::base64_encode(std::string(vesk_test::FakeKetariServer::kClientId) +
                                                               ":" + vesk_test::FakeKetariServer::kClientSecret);
    const vesk_test::FailingRoad cases[] = {
        {"refusal with the code as its error",
         [&](const Secrets& secrets) {
             host.ketari.fail_next("/oauth/token", 400,
                                   Json{{"error", secrets[1].second},
                                        {"error_description", vesk_test::quoting_every_form(secrets)},
                                        {"message", vesk_test::quoting_every_form(secrets)}}
                                       .dump());
         },
         "/oauth/token (from KETARI_BASE_URL) failed, because Failed to exchange code for token: The ketari service's "
         "token endpoint answered 400 with an error code that is not one of OAuth's registered codes: could not use"},
        {"text refusal",
         [&](const Secrets& secrets) {
             host.ketari.fail_next("/oauth/token", 500, vesk_test::quoting_every_form(secrets), "text/plain");
         },
         "The ketari service's token endpoint answered 500"},
        // A success the sign-in does not take, with the tokens in it.
        {"201 with tokens", [&](const Secrets&) { host.ketari.fail_next("/oauth/token", 201, kPlantedTokens); },
         "The ketari service's token endpoint answered 201"},
        {"user lookup refused",
         [&](const Secrets& secrets) {
             host.ketari.fail_next("/v1/users/me", 401,
                                   Json{{"message", vesk_test::quoting_every_form(secrets)}}.dump());
         },
         "/v1/users/me (from KETARI_BASE_URL) failed, because Failed to get user info: the ketari service answered 401"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.ketari.clear_requests();
        const std::string state = host.start_link();
        const std::string code = host.ketari.issue_code("ada@example.com", "acme", host.redirect_uri());
        // The long state last: a quotation cut to the relayed length still holds the others.
        const Secrets secrets{{"client secret", vesk_test::FakeKetariServer::kClientSecret},
                              {"code", code},
                              {"Basic credentials", basic},
                              {"state", state}};
        c.fail(secrets);

        std::string log;
        {
            vesk_test::WholeLog whole;
            EXPECT_EQ(host.arrive({{"state", state}, {"code", code}, {"tenant", "acme"}}).location,
                      std::string(kCallback) + "?error=integration_error");
            log = whole.text();
        }
        EXPECT_NE(log.find("Linking an account on ketari failed (integration_error): "), std::string::npos) << log;
        EXPECT_NE(log.find(c.cause), std::string::npos) << log;
        Secrets planted = secrets;
        planted.emplace_back("planted access token", "ketari-planted-access-0123456789");
        planted.emplace_back("planted refresh token", "ketari-planted-refresh-0123456789");
        vesk_test::add_credentials_sent(host.ketari.requests(), planted);
        vesk_test::expect_no_secret_in(log, planted);
    }
}

}  // namespace
}  // namespace ketari_test
