// An X that answers every request with an error quoting all it was sent, in each form a
// service may write (echo_forms): the user's call (HTTP and MCP) and the whole log hold no
// form of the linked account's access token, nor 12 consecutive characters of it.
#include <gtest/gtest.h>

#include "fakes/echoing_service.hpp"
#include "support/whole_log.hpp"
#include "x_host.hpp"

namespace x_test {
namespace {

TEST(XEchoedSecrets, NoFormTheServiceWritesGivesBackTheAccessToken) {
    vesk_test::EchoingService echo;
    XHost host;
    ASSERT_EQ(host.link("ada").status, 307);
    const std::string access_token = host.stored_form("ada").at("access_token").get<std::string>();
    host.config->set_override("TWITTER_API_URL", echo.base_url() + "/2/");
    const Json body{{"id", "11"}};
    vesk_test::expect_no_echoed_secret(
        echo,
        [&] {
            const int before = echo.requests();
            std::string answers =
                vesk_test::searchable(host.call("POST", "/connectors/twitter/get-users", host.user(), body).body);
            answers += vesk_test::searchable(
                host.mcp_call("twitter", "twitter_get_users", Json{{"request", body}}, host.key + ":" + host.token));
            EXPECT_GT(echo.requests(), before);
            return answers;
        },
        [&] { return vesk_test::NamedSecrets{{"access token", access_token}}; });
}

}  // namespace
}  // namespace x_test
