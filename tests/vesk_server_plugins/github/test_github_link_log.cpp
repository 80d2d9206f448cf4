// A GitHub that quotes back what it was sent, on every road by which linking an account
// fails: the whole log holds none of the call's secrets in any form.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "github_host.hpp"
#include "support/whole_log.hpp"

namespace github_test {
namespace {

using Secrets = vesk_test::NamedSecrets;

TEST(GithubLinkLog, EveryFailingLinkRoadKeepsTheCallsSecretsOutOfTheLog) {
    GithubHost host;
    const std::string exchange = "/login/oauth/access_token";
    const vesk_test::FailingRoad cases[] = {
        // GitHub's own refusal: 200 with an error object, the code as its `error`.
        {"200 error object",
         [&](const Secrets& secrets) {
             host.github.script(
                 "POST", exchange, 200,
                 Json{{"error", secrets[1].second}, {"error_description", vesk_test::quoting_every_form(secrets)}}
                     .dump());
         },
         "GitHub issued no token (an error code that is not one of OAuth's registered codes)."},
        {"401 message",
         [&](const Secrets& secrets) {
             host.github.script("POST", exchange, 401,
                                Json{{"message", vesk_test::quoting_every_form(secrets)}}.dump());
         },
         "failed (integration_error): GitHub API error 401"},
        {"502 text",
         [&](const Secrets& secrets) {
             host.github.script("POST", exchange, 502, vesk_test::quoting_every_form(secrets));
         },
         "failed (integration_error): GitHub API error 502"},
        // A token answer the road refuses (no scope): the token it carries is planted.
        {"200 without scope",
         [&](const Secrets&) {
             host.github.script("POST", exchange, 200, R"({"access_token": "gho_plantedAccessToken0123456789"})");
         },
         "GitHub's token answer has no scope."},
        {"user lookup refused",
         [&](const Secrets& secrets) {
             host.github.script("GET", "/user", 401, Json{{"message", vesk_test::quoting_every_form(secrets)}}.dump());
         },
         "failed (integration_error): GitHub API error 401"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.github.clear_requests();
        const std::string state = GithubHost::query_of(host.authorize_url(host.user())).at("state");
        const std::string code = host.github.issue_code("hubot", host.redirect_uri());
        // The long state last: a quotation cut to the relayed length still holds the others.
        const Secrets secrets{
            {"client secret", vesk_test::FakeGithubServer::kClientSecret}, {"code", code}, {"state", state}};
        c.fail(secrets);

        std::string log;
        {
            vesk_test::WholeLog whole;
            EXPECT_EQ(host.arrive({{"state", state}, {"code", code}}).location,
                      std::string(kCallback) + "?error=integration_error");
            log = whole.text();
        }
        EXPECT_NE(log.find("Linking an account on github failed (integration_error): "), std::string::npos) << log;
        EXPECT_NE(log.find(c.cause), std::string::npos) << log;
        Secrets planted = secrets;
        planted.emplace_back("planted token", "gho_plantedAccessToken0123456789");
        // The token GitHub issued on this road and the app's Basic credentials, as they
        // were sent back to it (the lookup, the revocation).
        vesk_test::add_credentials_sent(host.github.requests(), planted);
        vesk_test::expect_no_secret_in(log, planted);
    }
}

}  // namespace
}  // namespace github_test
