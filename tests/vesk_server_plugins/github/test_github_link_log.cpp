// A GitHub that quotes back what it was sent, on every road by which linking an account
// fails: the whole log holds none of the call's secrets in any form.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "github_host.hpp"
#include "support/child_processes.hpp"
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
         "/login/oauth/access_token (from GITHUB_WEB_URL) failed, because GitHub API error 401"},
        {"502 text",
         [&](const Secrets& secrets) {
             host.github.script("POST", exchange, 502, vesk_test::quoting_every_form(secrets));
         },
         "/login/oauth/access_token (from GITHUB_WEB_URL) failed, because GitHub API error 502"},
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
         "/user (from GITHUB_API_URL) failed, because GitHub API error 401"},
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

// A link whose outside call cannot connect names the step, the address it called and the
// setting that address comes from, so the operator knows what to mend.
TEST(GithubLinkLog, AFailedStepNamesItsAddressAndTheSettingItComesFrom) {
    const std::string closed = "http://127.0.0.1:" + std::to_string(vesk_test::free_port());
    const struct {
        const char* setting;
        std::string said;
    } cases[] = {
        {"GITHUB_WEB_URL", "the token exchange at " + closed + "/login/oauth/access_token (from GITHUB_WEB_URL) failed, because "},
        {"GITHUB_API_URL", "the user lookup at " + closed + "/user (from GITHUB_API_URL) failed, because "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        GithubHost host{{{c.setting, closed}}};
        const std::string state = GithubHost::query_of(host.authorize_url(host.user())).at("state");
        const std::string code = host.github.issue_code("hubot", host.redirect_uri());
        std::string log;
        {
            vesk_test::WholeLog whole;
            EXPECT_EQ(host.arrive({{"state", state}, {"code", code}}).location,
                      std::string(kCallback) + "?error=integration_error");
            log = whole.text();
        }
        const std::string warning = "Linking an account on github failed (integration_error): " + c.said;
        const auto at = log.find(warning);
        ASSERT_NE(at, std::string::npos) << log;
        EXPECT_NE(log.find("Couldn't connect to server", at), std::string::npos) << log;
    }
}

}  // namespace
}  // namespace github_test
