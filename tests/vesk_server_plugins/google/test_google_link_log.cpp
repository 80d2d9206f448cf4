// A Google that quotes back what it was sent, on every road by which linking an account
// fails: the whole log holds none of the call's secrets in any form.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "google_host.hpp"
#include "support/whole_log.hpp"

namespace google_test {
namespace {

using Secrets = vesk_test::NamedSecrets;

constexpr const char* kPlantedToken = "ya29.plantedAccessToken0123456789";
constexpr const char* kPlantedRefresh = "1//plantedRefreshToken0123456789";

TEST(GoogleLinkLog, EveryFailingLinkRoadKeepsTheCallsSecretsOutOfTheLog) {
    GoogleHost host;
    const vesk_test::FailingRoad cases[] = {
        // The code (which holds a "/") as the `error`: never named, nor bent into another shape.
        {"refusal with the code as its error",
         [&](const Secrets& secrets) {
             host.google.fail_next_token(400, Json{{"error", secrets[1].second},
                                                   {"error_description", vesk_test::quoting_every_form(secrets)}});
         },
         "Google's token endpoint answered 400 with an error code that is not one of OAuth's registered codes: could "
         "not use client secret: [hidden]"},
        {"refusal quoting the request",
         [&](const Secrets& secrets) {
             host.google.fail_next_token(
                 400, Json{{"error", "invalid_grant"}, {"error_description", vesk_test::quoting_every_form(secrets)}});
         },
         "Google's token endpoint answered 400 with error=invalid_grant: could not use client secret: [hidden]"},
        {"failure in the API's shape",
         [&](const Secrets& secrets) {
             host.google.fail_next_token(503, Json{{"error", {{"message", vesk_test::quoting_every_form(secrets)}}}});
         },
         "/token (from GOOGLE_TOKEN_URI) failed, because The authorization code exchange failed: Google's token "
         "endpoint answered 503."},
        // Answers the road refuses though their status is a success.
        {"grant without an access token",
         [&](const Secrets& secrets) {
             host.google.fail_next_token(200, Json{{"refresh_token", kPlantedRefresh},
                                                   {"id_token", kPlantedToken},
                                                   {"note", vesk_test::quoting_every_form(secrets)}});
         },
         "holds no access token"},
        {"profile without an e-mail address",
         [&](const Secrets& secrets) {
             host.google.set_userinfo("grace@example.com",
                                      Json{{"id", "1002"}, {"name", vesk_test::quoting_every_form(secrets)}});
         },
         "userinfo (from GOOGLE_OAUTH2_API_ROOT) failed, because Google's user information holds no e-mail address."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto started =
            host.call("POST", "/connectors/google/integrations", host.user(), Json{{"callback_url", kCallback}});
        const auto query = GoogleHost::query_of(started.body["data"]["url"].get<std::string>());
        const std::string code = host.google.issue_code("grace@example.com", query.at("redirect_uri"));
        // The long state last: a quotation cut to the relayed length still holds the others.
        const Secrets secrets{{"client secret", vesk_test::FakeGoogleServer::kClientSecret},
                              {"code", code},
                              {"state", query.at("state")}};
        c.fail(secrets);

        std::string log;
        {
            vesk_test::WholeLog whole;
            EXPECT_EQ(host.arrive({{"state", query.at("state")}, {"code", code}}).location,
                      std::string(kCallback) + "?error=integration_error");
            log = whole.text();
        }
        EXPECT_NE(log.find("Linking an account on google failed (integration_error): "), std::string::npos) << log;
        EXPECT_NE(log.find(c.cause), std::string::npos) << log;
        Secrets planted = secrets;
        planted.emplace_back("planted token", kPlantedToken);
        planted.emplace_back("planted refresh token", kPlantedRefresh);
        vesk_test::add_credentials_sent(host.google.requests(), planted);
        host.google.clear_requests();
        vesk_test::expect_no_secret_in(log, planted);
    }
}

}  // namespace
}  // namespace google_test
