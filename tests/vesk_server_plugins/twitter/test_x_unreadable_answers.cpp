// An answer of X that cannot be read fails the call the way every failed X call does
// (400 with the call's prefix), the same text on the route and the tool, naming the fault
// and the member; an answer that is no JSON keeps its words. An answer whose tree would pass
// the answer budget is refused the same way, while one of long texts under it is read.
#include <gtest/gtest.h>

#include "fakes/hostile_json.hpp"
#include "support/answer_tree_limit.hpp"
#include "x_host.hpp"

namespace x_test {
namespace {

using vesk_test::HostileJson;

constexpr const char* kSearch = "/2/tweets/search/recent";
constexpr const char* kPrefix = "Invalid Twitter API response: Twitter API error for search recent tweets: X answered 200 "
                                "with a body that ";

TEST(XUnreadableAnswers, TheFaultAndTheMemberAreNamedOnTheRouteAndTheTool) {
    XHost host;
    ASSERT_EQ(host.link("ada").status, 307);
    host.x.add_tweet(Json{{"id", "1"}, {"text", "hello world"}, {"author_id", "11"}});
    const Json request{{"query", "hello"}};
    const struct {
        const char* member;
        HostileJson kind;
        std::string fault;
    } cases[] = {
        {"/data/0/text", HostileJson::kDeep, "nested deeper than 1024 levels at data[0].text[0][0][0][0][0]...[0][0][0]"},
        {"/meta/result_count", HostileJson::kHugeNumber, "a number out of range at meta.result_count"},
        {"/data/0/id", HostileJson::kHugeNegative, "a number out of range at data[0].id"},
        {"/data/0/text", HostileJson::kInvalidUtf8, "invalid UTF-8 at data[0].text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.member);
        const std::string detail = kPrefix + std::string("could not be read: ") + c.fault;
        host.x.answer_hostile_json(kSearch, c.member, c.kind);
        const auto answer = host.call("POST", "/connectors/twitter/tweet_search", host.user(), request);
        EXPECT_EQ(answer.status, 400);
        EXPECT_EQ(answer.body.value("detail", std::string()), detail);

        host.x.answer_hostile_json(kSearch, c.member, c.kind);
        const Json tool = host.mcp_call("twitter", "twitter_search", Json{{"request", request}},
                                        host.key + ":" + host.token);
        EXPECT_TRUE(tool.value("isError", false));
        EXPECT_EQ(tool["structuredContent"].value("error", std::string()), detail);
        EXPECT_EQ(tool.dump().find("json.exception"), std::string::npos);
    }
}

TEST(XUnreadableAnswers, AnAnswerPastTheTreeBudgetFailsTheCallAndLongTextsUnderItPass) {
    const vesk_test::AnswerTreeSetting limit;
    XHost host;
    ASSERT_EQ(host.link("ada").status, 307);
    host.x.add_tweet(Json{{"id", "1"}, {"text", "hello world"}, {"author_id", "11"}});
    const Json request{{"query", "hello"}};
    const std::string detail = kPrefix + std::string("could not be read: ") + vesk_test::kTestAnswerTooLarge;

    host.x.answer_hostile_json(kSearch, "/data", HostileJson::kTinyItems);
    const auto answer = host.call("POST", "/connectors/twitter/tweet_search", host.user(), request);
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(answer.body.value("detail", std::string()), detail);
    host.x.answer_hostile_json(kSearch, "/data", HostileJson::kTinyItems);
    const Json tool = host.mcp_call("twitter", "twitter_search", Json{{"request", request}}, host.key + ":" + host.token);
    EXPECT_TRUE(tool.value("isError", false));
    EXPECT_EQ(tool["structuredContent"].value("error", std::string()), detail);

    host.x.answer_hostile_json(kSearch, "/data/0/text", HostileJson::kLongText);
    const auto long_text = host.call("POST", "/connectors/twitter/tweet_search", host.user(), request);
    EXPECT_EQ(long_text.status, 200) << long_text.body.dump().substr(0, 300);
    EXPECT_NE(long_text.body.dump().find(std::string(1000, 'a')), std::string::npos);
}

}  // namespace
}  // namespace x_test
