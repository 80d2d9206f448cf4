// What a caller or X can send that must not reach further than it should: ids that are
// dot segments, problems of 10 MB (on a failed or a successful answer), token lifetimes
// beyond any date.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "vesk_core/helpers/text.hpp"
#include "vesk_server_plugins/twitter/auth/token_form.hpp"
#include "x_host.hpp"

namespace x_test {
namespace {

// What the answers and logs may hold of an outside text: its first 1,000 characters and " [cut]".
using vesk_core::helpers::relayed_text;

class XBounds : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(host.link("ada").status, 307);
        host.x.clear_api_requests();
    }
    Answer get_users(const Json& body) { return host.call("POST", "/connectors/twitter/get-users", host.user(), body); }
    Json tool(const std::string& name, const Json& request) {
        return host.mcp_call("twitter", name, Json{{"request", request}}, host.key + ":" + host.token);
    }
    XHost host;
};

TEST_F(XBounds, AnIdOrUsernameIsOneSegmentAndADotSegmentIs422BeforeAnyCall) {
    struct Sent {
        Json body;
        std::string path;
    };
    for (const auto& c : std::vector<Sent>{{Json{{"id", "a/../b"}}, "/2/users/a%2F..%2Fb"},
                                           {Json{{"username", "x y"}}, "/2/users/by/username/x%20y"}}) {
        SCOPED_TRACE(c.body.dump());
        host.x.clear_api_requests();
        EXPECT_EQ(get_users(c.body).status, 200);
        ASSERT_EQ(host.x.api_requests().size(), 1u);
        EXPECT_EQ(host.x.api_requests()[0].path, c.path);
        host.x.clear_api_requests();
        EXPECT_FALSE(tool("twitter_get_users", c.body).value("isError", false));
        ASSERT_EQ(host.x.api_requests().size(), 1u);
        EXPECT_EQ(host.x.api_requests()[0].path, c.path);
    }

    host.x.clear_api_requests();
    for (const char* field : {"id", "username"}) {
        for (const char* value : {".", "..", "%2e", "%2E%2e", ".%2e"}) {
            SCOPED_TRACE(std::string(field) + " " + value);
            const auto refused = get_users(Json{{field, value}});
            EXPECT_EQ(refused.status, 422);
            ASSERT_EQ(refused.body["detail"].size(), 1u) << refused.body.dump();
            EXPECT_EQ(refused.body["detail"][0]["loc"], Json::array({"body", field}));
            EXPECT_EQ(refused.body["detail"][0]["msg"], std::string("Value error, ") + field + " must not be '.' or '..'");
            const Json via_tool = tool("twitter_get_users", Json{{field, value}});
            EXPECT_TRUE(via_tool.value("isError", false)) << via_tool.dump();
            EXPECT_NE(via_tool.dump().find(std::string(field) + " must not be '.' or '..'"), std::string::npos);
        }
    }
    EXPECT_TRUE(host.x.api_requests().empty());
}

TEST_F(XBounds, ATenMegabyteProblemIsCutOverHttpAndMcp) {
    const std::string huge(10u << 20, 'p');
    const std::string problem = Json{{"title", "Invalid Request"}, {"detail", huge}}.dump();
    const std::string detail = "Invalid Twitter API response: Twitter API error for search recent tweets: Request "
                               "failed with code 400: " + relayed_text(huge);

    host.x.provider.fail_next("/2/tweets/search/recent", 400, problem);
    const auto failed = host.call("POST", "/connectors/twitter/tweet_search", host.user(), Json{{"query", "a"}});
    EXPECT_EQ(failed.status, 400);
    EXPECT_EQ(failed.body["detail"], detail);

    host.x.provider.fail_next("/2/tweets/search/recent", 400, problem);
    const Json via_tool = tool("twitter_search", Json{{"query", "a"}});
    EXPECT_TRUE(via_tool.value("isError", false));
    EXPECT_NE(via_tool.dump().find(detail), std::string::npos);
    EXPECT_LT(via_tool.dump().size(), 10'000u);
}

// X's partial errors ride on a 200 answer, which the caller gets as it came: their texts
// are cut like any other of X's words.
TEST_F(XBounds, ATenMegabyteErrorOfASuccessfulAnswerIsCutOverHttpAndMcp) {
    const std::string huge(10u << 20, 'p');
    const Json error{{"title", "Not Found Error"}, {"detail", huge}, {"parameters", {{"ids", {huge}}}}};
    const std::string answer = Json{{"errors", Json::array({error})}}.dump();

    host.x.provider.fail_next("/2/tweets", 200, answer);
    const auto looked_up = host.call("POST", "/connectors/twitter/get_tweets", host.user(), Json{{"ids", {"1"}}});
    ASSERT_EQ(looked_up.status, 200);
    const Json& relayed = looked_up.body["data"]["errors"][0];
    EXPECT_EQ(relayed["title"], "Not Found Error");
    EXPECT_EQ(relayed["detail"], relayed_text(huge));
    EXPECT_EQ(relayed["parameters"]["ids"][0], relayed_text(huge));

    host.x.provider.fail_next("/2/tweets", 200, answer);
    const Json via_tool = tool("twitter_get_tweets", Json{{"ids", {"1"}}});
    EXPECT_FALSE(via_tool.value("isError", false));
    EXPECT_NE(via_tool.dump().find(relayed_text(huge)), std::string::npos);
    EXPECT_LT(via_tool.dump().size(), 20'000u);
}

TEST(XTokenLifetime, AnExpiresInNoDateCanHoldLeavesTheExpiryUnknown) {
    namespace token_form = vesk_server_plugins::twitter::auth;
    const std::int64_t now = 1'700'000'000'000'000;
    const std::int64_t longest = token_form::kLongestLifetimeSeconds;
    for (const Json& expires_in :
         {Json(std::numeric_limits<std::int64_t>::max()), Json(std::numeric_limits<std::int64_t>::min()),
          Json(std::numeric_limits<std::uint64_t>::max()), Json(longest + 1), Json(-longest - 1), Json(1e300),
          Json(-1e300), Json(1e10)}) {
        SCOPED_TRACE(expires_in.dump());
        const Json form = token_form::stored_form(Json{{"access_token", "a"}, {"expires_in", expires_in}}, now);
        EXPECT_FALSE(form.contains("expires_at"));
        EXPECT_FALSE(token_form::has_expired(form, now));
    }
    for (const auto& [expires_in, seconds] : std::vector<std::pair<Json, std::int64_t>>{
             {Json(7200), 7200}, {Json(7200.9), 7200}, {Json(-5), -5}, {Json(longest), longest}, {Json(-longest), -longest}}) {
        SCOPED_TRACE(expires_in.dump());
        const Json form = token_form::stored_form(Json{{"access_token", "a"}, {"expires_in", expires_in}}, now);
        EXPECT_EQ(form.value("expires_at", ""), token_form::expires_at_text(now, seconds));
    }
}

}  // namespace
}  // namespace x_test
