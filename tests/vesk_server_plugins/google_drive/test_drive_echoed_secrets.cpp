// A Drive that answers every request with an error quoting all it was sent, in each form a
// service may write (echo_forms): the user's call (HTTP and MCP) and the whole log hold no
// form of the linked account's tokens, nor 12 consecutive characters of one.
#include <gtest/gtest.h>

#include "drive_host.hpp"
#include "fakes/echoing_service.hpp"
#include "support/whole_log.hpp"
#include "vesk_server_plugins/google/stored_tokens.hpp"

namespace drive_test {
namespace {

TEST(DriveEchoedSecrets, NoFormTheServiceWritesGivesBackATokenOfTheAccount) {
    vesk_test::EchoingService echo;
    DriveHost host;
    ASSERT_EQ(host.link(), 307);
    const auto planted = google_test::stored_tokens(host.stored("ada@example.com", "google_drive")->auth_string);
    host.config->set_override("GOOGLE_DRIVE_API_ROOT", echo.base_url() + "/");
    vesk_test::expect_no_echoed_secret(
        echo,
        [&] {
            const int before = echo.requests();
            std::string answers = vesk_test::searchable(host.post("/search_files").body);
            answers += vesk_test::searchable(host.mcp_call("google_drive", "google_drive_search_files",
                                                           Json{{"request", Json::object()}},
                                                           host.key + ":" + host.token));
            EXPECT_GT(echo.requests(), before);
            return answers;
        },
        [&] { return planted; });
}

}  // namespace
}  // namespace drive_test
