// An answer of the ketari service that cannot be read is its 502, the same text on the
// route and the tool, naming the call, the fault and the member; a record that parses but
// does not fit names the record and the member; one without content, or whose JSON is no
// record, names the status.
#include <gtest/gtest.h>

#include "fakes/hostile_json.hpp"
#include "ketari_host.hpp"

namespace ketari_test {
namespace {

using vesk_test::HostileJson;

TEST(KetariUnreadableAnswers, Are502WithTheSameTextOverHttpAndMcp) {
    KetariHost host;
    ASSERT_EQ(host.link("ada@example.com", "acme").status, 307);
    const std::string call = "The ketari service's answer to GET " + host.ketari.base_url() + kMe + " ";
    const struct {
        const char* member;
        HostileJson kind;
        std::string detail;
    } cases[] = {
        {"/employee/name", HostileJson::kDeep,
         call + "could not be read: nested deeper than 1024 levels at employee.name[0][0][0][0][0][0]...[0][0][0]"},
        {"/roles/0/active", HostileJson::kHugeNumber, call + "could not be read: a number out of range at roles[0].active"},
        {"/id", HostileJson::kHugeNegative, call + "could not be read: a number out of range at id"},
        {"/email", HostileJson::kInvalidUtf8, call + "could not be read: invalid UTF-8 at email"},
        {"/username", HostileJson::kBeyond64Bits,
         R"(The ketari user record does not fit UserInfo: ["users","me","username"] Input should be a valid string)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.member);
        host.ketari.answer_hostile_json(kMe, c.member, c.kind);
        const auto answer = host.call("POST", "/connectors/ketari/userinfo", host.user());
        EXPECT_EQ(answer.status, 502);
        EXPECT_EQ(answer.body.value("detail", std::string()), c.detail);

        host.ketari.answer_hostile_json(kMe, c.member, c.kind);
        const Json tool = host.mcp_call("ketari", "ketari_userinfo", Json::object(), host.key + ":" + host.token);
        EXPECT_TRUE(tool.value("isError", false));
        EXPECT_EQ(tool["structuredContent"].value("error", std::string()), c.detail);
        EXPECT_EQ(tool.dump().find("json.exception"), std::string::npos);
    }
}

// A success without content is no user record: 502 naming the status, on both roads.
TEST(KetariUnreadableAnswers, ASuccessWithoutContentIs502NamingTheStatus) {
    KetariHost host;
    ASSERT_EQ(host.link("ada@example.com", "acme").status, 307);
    for (const int status : {204, 205, 200}) {
        SCOPED_TRACE(status);
        const std::string detail = "The ketari service answered " + std::to_string(status) + " to GET " +
                                   host.ketari.base_url() + kMe + " with no content";
        host.ketari.fail_next(kMe, status, "");
        const auto answer = host.call("POST", "/connectors/ketari/userinfo", host.user());
        EXPECT_EQ(answer.status, 502);
        EXPECT_EQ(answer.body.value("detail", std::string()), detail);

        host.ketari.fail_next(kMe, status, "");
        const Json tool = host.mcp_call("ketari", "ketari_userinfo", Json::object(), host.key + ":" + host.token);
        EXPECT_TRUE(tool.value("isError", false));
        EXPECT_EQ(tool["structuredContent"].value("error", std::string()), detail);
    }
}

// JSON that is no record at all (`null`, a text, a number) is no answer either.
TEST(KetariUnreadableAnswers, JsonThatIsNoRecordIs502OnBothRoads) {
    KetariHost host;
    ASSERT_EQ(host.link("ada@example.com", "acme").status, 307);
    const std::string detail = "The ketari service answered 200 to GET " + host.ketari.base_url() + kMe +
                               " with JSON that is neither an object nor a list";
    for (const char* body : {"null", "\"me\"", "7"}) {
        SCOPED_TRACE(body);
        host.ketari.fail_next(kMe, 200, body);
        const auto answer = host.call("POST", "/connectors/ketari/userinfo", host.user());
        EXPECT_EQ(answer.status, 502);
        EXPECT_EQ(answer.body.value("detail", std::string()), detail);

        host.ketari.fail_next(kMe, 200, body);
        const Json tool = host.mcp_call("ketari", "ketari_userinfo", Json::object(), host.key + ":" + host.token);
        EXPECT_TRUE(tool.value("isError", false));
        EXPECT_EQ(tool["structuredContent"].value("error", std::string()), detail);
    }
}

}  // namespace
}  // namespace ketari_test
