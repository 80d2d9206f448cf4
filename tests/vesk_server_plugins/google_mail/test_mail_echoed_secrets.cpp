// A Gmail that answers every request with an error quoting all it was sent, in each form a
// service may write (echo_forms): the user's call (HTTP and MCP) and the whole log hold no
// form of the linked account's tokens, nor 12 consecutive characters of one.
#include <gtest/gtest.h>

#include "fakes/echoing_service.hpp"
#include "mail_host.hpp"
#include "support/whole_log.hpp"

namespace mail_plugin_test {
namespace {

TEST(MailEchoedSecrets, NoFormTheServiceWritesGivesBackATokenOfTheAccount) {
    vesk_test::EchoingService echo;
    MailHost host;
    ASSERT_EQ(host.link(), 307);
    const auto record = host.store.third_party_integration_service->get_integration(host.client_id, host.user_id,
                                                                                    "google_mail", "ada@example.com");
    ASSERT_TRUE(record);
    const Json stored = Json::parse(record->auth_string);
    vesk_test::NamedSecrets planted{{"refresh token", stored.value("refresh_token", std::string())}};
    for (const char* member : {"token", "access_token"}) {
        if (stored.contains(member)) planted.emplace_back(member, stored.at(member).get<std::string>());
    }
    ASSERT_EQ(planted.size(), 2u) << stored.dump();
    host.config->set_override("GOOGLE_GMAIL_API_ROOT", echo.base_url() + "/");
    vesk_test::expect_no_echoed_secret(
        echo,
        [&] {
            const int before = echo.requests();
            std::string answers = vesk_test::searchable(host.post("/list_emails").body);
            answers += vesk_test::searchable(host.tool("list_labels"));
            EXPECT_GT(echo.requests(), before);
            return answers;
        },
        [&] { return planted; });
}

}  // namespace
}  // namespace mail_plugin_test
