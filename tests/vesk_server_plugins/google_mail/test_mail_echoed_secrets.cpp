// A Gmail that answers every request with an error quoting all it was sent, in each form a
// service may write (echo_forms): the user's call (HTTP and MCP) and the whole log hold no
// form of the linked account's tokens, nor 12 consecutive characters of one.
#include <gtest/gtest.h>

#include "fakes/echoing_service.hpp"
#include "mail_host.hpp"
#include "support/whole_log.hpp"
#include "vesk_server_plugins/google/stored_tokens.hpp"

namespace mail_plugin_test {
namespace {

TEST(MailEchoedSecrets, NoFormTheServiceWritesGivesBackATokenOfTheAccount) {
    vesk_test::EchoingService echo;
    MailHost host;
    ASSERT_EQ(host.link(), 307);
    const auto record = host.store.third_party_integration_service->get_integration(host.client_id, host.user_id,
                                                                                    "google_mail", "ada@example.com");
    ASSERT_TRUE(record);
    const auto planted = google_test::stored_tokens(record->auth_string);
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
