// Error texts of 10 MB from the ketari service, cut in the answer over HTTP and MCP.
#include <gtest/gtest.h>

#include "ketari_host.hpp"
#include "vesk_core/helpers/text.hpp"

namespace ketari_test {
namespace {

// What the answers and logs may hold of an outside text: its first 1,000 characters and " [cut]".
using vesk_core::helpers::relayed_text;

TEST(KetariBounds, ATenMegabyteMessageIsCutOverHttpAndMcp) {
    KetariHost host;
    ASSERT_EQ(host.link("ada@example.com", "acme").status, 307);
    const std::string huge(10u << 20, 'm');
    const std::string refused = "The ketari service answered 500 to GET " + host.ketari.base_url() + "/v1/users/me: ";

    host.ketari.fail_next("/v1/users/me", 500, Json{{"message", huge}}.dump());
    const auto answer = host.call("POST", "/connectors/ketari/userinfo", host.user());
    EXPECT_EQ(answer.status, 502);
    EXPECT_EQ(answer.body["detail"], refused + relayed_text(huge));

    host.ketari.fail_next("/v1/users/me", 500, Json{{"message", huge}}.dump());
    const Json tool = host.mcp_call("ketari", "ketari_userinfo", Json::object(), host.key + ":" + host.token);
    EXPECT_TRUE(tool.value("isError", false)) << tool.dump().substr(0, 2000);
    EXPECT_NE(tool.dump().find(refused + relayed_text(huge)), std::string::npos);
    EXPECT_LT(tool.dump().size(), 10'000u);

    // A message that names the token: renewed once, and the repeat's refusal is cut alike;
    // a failed renewal quotes the first message cut.
    host.ketari.fail_next("/v1/users/me", 401, Json{{"message", "token " + huge}}.dump(), "application/json", 2);
    const auto repeated = host.call("POST", "/connectors/ketari/userinfo", host.user());
    EXPECT_EQ(repeated.body["detail"], "The ketari service answered 401 to GET " + host.ketari.base_url() +
                                           "/v1/users/me: " + relayed_text("token " + huge));
    host.ketari.fail_next("/v1/users/me", 401, Json{{"message", "token " + huge}}.dump());
    host.ketari.fail_next("/oauth/token", 200, Json{{"token_type", "Bearer"}}.dump());
    const auto unrenewed = host.call("POST", "/connectors/ketari/userinfo", host.user());
    EXPECT_EQ(unrenewed.body["detail"],
              "Failed to automatically refresh integration token. Errors: " + relayed_text("token " + huge));
}

}  // namespace
}  // namespace ketari_test
