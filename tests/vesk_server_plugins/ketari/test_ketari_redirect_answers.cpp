// A redirect from the ketari service is not followed and is no success: 502 naming the
// status, the same over HTTP and MCP, and never a cue to renew the token, even when its
// message names one.
#include <gtest/gtest.h>

#include "ketari_host.hpp"

namespace ketari_test {
namespace {

TEST(KetariRedirectAnswers, Are502NamingTheStatusWithoutARenewal) {
    KetariHost host;
    ASSERT_EQ(host.link("ada@example.com", "acme").status, 307);
    const std::string call = "The ketari service answered ";
    const std::string where = " to GET " + host.ketari.base_url() + kMe;
    const struct {
        int status;
        std::string body;
        std::string detail;
    } cases[] = {
        {301, Json{{"message", "moved"}}.dump(), call + "301" + where + ": moved"},
        {302, Json{{"message", "the token moved"}}.dump(), call + "302" + where + ": the token moved"},
        {307, "<html>moved</html>", call + "307" + where},
        {308, "", call + "308" + where},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        host.ketari.fail_next(kMe, c.status, c.body);
        const auto answer = host.call("POST", "/connectors/ketari/userinfo", host.user());
        EXPECT_EQ(answer.status, 502);
        EXPECT_EQ(answer.body.value("detail", std::string()), c.detail);

        host.ketari.fail_next(kMe, c.status, c.body);
        const Json tool = host.mcp_call("ketari", "ketari_userinfo", Json::object(), host.key + ":" + host.token);
        EXPECT_TRUE(tool.value("isError", false));
        EXPECT_EQ(tool["structuredContent"].value("error", std::string()), c.detail);
    }
    EXPECT_EQ(host.ketari.refreshes(), 0u);
}

}  // namespace
}  // namespace ketari_test
