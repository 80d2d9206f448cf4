// An answer of the tool hub that cannot be read, or that lacks what the call needs, is one
// 502, the same text on the route and the tool, naming the fault and the member, never the
// JSON library's words; so is the hub's own failure, in its words. A listing the hub
// answers unreadably leaves the plug-ins without tools rather than with some. An answer
// whose tree would pass the answer budget is that 502 too; one of long texts under it passes.
#include <gtest/gtest.h>

#include <functional>

#include "acidev_host.hpp"
#include "fakes/hostile_json.hpp"
#include "support/answer_tree_limit.hpp"
#include "support/log_capture.hpp"
#include "vesk_server_plugins/acidev/factory.hpp"

namespace acidev_test {
namespace {

using vesk_test::HostileJson;

constexpr const char* kExecute = "/v1/functions/GITHUB__LIST_REPOS/execute";

// The route and the MCP tool are called in turn for each fault and held to one expected text, so a
// change to how either wraps hub errors shows up here.
TEST(AcidevUnreadableAnswers, AnExecutionsAnswerIs502OverHttpAndMcp) {
    AcidevHost host;
    ASSERT_EQ(host.link_github(host.user()).status, 307);
    // The member is given as a JSON pointer and the fault names the same place in dotted form:
    // "/data/count" comes back as "data.count". For the deep case the path itself would be huge,
    // so the expected text keeps its start and end with "..." between them.
    const struct {
        const char* member;
        HostileJson kind;
        std::string fault;
    } cases[] = {
        {"/data/input", HostileJson::kDeep, "nested deeper than 1024 levels at data.input[0][0][0][0][0][0]...[0][0][0]"},
        {"/data/count", HostileJson::kHugeNumber, "a number out of range at data.count"},
        {"/data/count", HostileJson::kHugeNegative, "a number out of range at data.count"},
        {"/data/function", HostileJson::kInvalidUtf8, "invalid UTF-8 at data.function"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.member);
        const std::string detail = "The tool hub's answer could not be read: " + c.fault;
        host.hub.answer_hostile_json(kExecute, c.member, c.kind);
        const auto answer = host.call("POST", "/connectors/github/list_repos", host.user(), Json::object());
        EXPECT_EQ(answer.status, 502);
        EXPECT_EQ(answer.body.value("detail", std::string()), detail);

        // Armed again before the second call, so the tool meets the same fault even if the first
        // call has used it up.
        host.hub.answer_hostile_json(kExecute, c.member, c.kind);
        const Json tool = host.mcp_call("github", "github_list_repos", Json::object(), host.key, host.token);
        EXPECT_TRUE(tool.value("isError", false));
        EXPECT_EQ(tool["structuredContent"].value("error", std::string()), detail);
        // The whole result is searched, not just the error member, because the library's text
        // could also slip out through the tool's content.
        EXPECT_EQ(tool.dump().find("json.exception"), std::string::npos);
    }
}

TEST(AcidevUnreadableAnswers, AnAnswerPastTheTreeBudgetIs502AndLongTextsUnderItPass) {
    // Declared before the host, so the setting is there when the host is built and outlives it:
    // locals are destroyed in reverse order.
    const vesk_test::AnswerTreeSetting limit;
    AcidevHost host;
    ASSERT_EQ(host.link_github(host.user()).status, 307);
    const std::string detail = std::string("The tool hub's answer could not be read: ") + vesk_test::kTestAnswerTooLarge;

    host.hub.answer_hostile_json(kExecute, "/data/input", HostileJson::kTinyItems);
    const auto answer = host.call("POST", "/connectors/github/list_repos", host.user(), Json::object());
    EXPECT_EQ(answer.status, 502);
    EXPECT_EQ(answer.body.value("detail", std::string()), detail);
    host.hub.answer_hostile_json(kExecute, "/data/input", HostileJson::kTinyItems);
    const Json tool = host.mcp_call("github", "github_list_repos", Json::object(), host.key, host.token);
    EXPECT_TRUE(tool.value("isError", false));
    EXPECT_EQ(tool["structuredContent"].value("error", std::string()), detail);

    // One long string takes the place of many tiny items in the same member. It adds bytes but
    // hardly any tree nodes, so the budget must let it through.
    host.hub.answer_hostile_json(kExecute, "/data/input", HostileJson::kLongText);
    const auto long_text = host.call("POST", "/connectors/github/list_repos", host.user(), Json::object());
    // On failure only the first 300 characters are printed, since the answer carries the long
    // text.
    EXPECT_EQ(long_text.status, 200) << long_text.body.dump().substr(0, 300);
}

TEST(AcidevUnreadableAnswers, AnExecutionWithoutABooleanSuccessOrAFailedHubIs502) {
    AcidevHost host;
    ASSERT_EQ(host.link_github(host.user()).status, 307);
    // Capturing starts after the account is linked and runs to the end of the test, so the two log
    // checks at the bottom cover every failing call in between.
    const vesk_test::LogCapture log;
    // Runs arm once before the route's call and once before the tool's, so each meets the fault
    // freshly set, and expects the same detail from both.
    const auto expect_502 = [&](const std::function<void()>& arm, const std::string& detail) {
        arm();
        const auto answer = host.call("POST", "/connectors/github/list_repos", host.user(), Json::object());
        EXPECT_EQ(answer.status, 502);
        EXPECT_EQ(answer.body.value("detail", std::string()), detail);
        arm();
        const Json tool = host.mcp_call("github", "github_list_repos", Json::object(), host.key, host.token);
        EXPECT_TRUE(tool.value("isError", false));
        EXPECT_EQ(tool["structuredContent"].value("error", std::string()), detail);
    };
    const std::string no_success = "The tool hub answered the function's execution without a boolean 'success'.";
    // Three different wrong values for 'success' share one message: the check is for a boolean,
    // and what stands there instead is not reported.
    for (const auto kind : {HostileJson::kText, HostileJson::kList, HostileJson::kWrongType}) {
        expect_502([&] { host.hub.answer_hostile_json(kExecute, "/success", kind); }, no_success);
    }
    expect_502([&] { host.hub.answer_hostile_json(kExecute, "", HostileJson::kList); }, no_success);
    // The hub's own message is passed on whole, without the "could not be read" prefix, because
    // this answer was readable.
    expect_502([&] { host.hub.fail_all(503, "The hub is down for maintenance"); }, "The hub is down for maintenance");
    // A redirect is no answer of the hub's, whatever its body says: its status is named.
    for (const int status : {301, 302, 307}) {
        // The body "moved" must not appear in the detail; status 301, for example, gives exactly
        // "HTTP 301".
        expect_502([&] { host.hub.fail_all(status, "moved"); }, "HTTP " + std::to_string(status));
    }
    host.hub.fail_all(0, "");
    EXPECT_EQ(log.text().find("json.exception"), std::string::npos) << log.text();
    EXPECT_EQ(log.text().find("JSON error"), std::string::npos) << log.text();
}

// No host is needed here: the factory is built directly on a configuration that points at the fake
// hub.
TEST(AcidevUnreadableAnswers, AnUnreadableListingMakesNoPluginsAndLogsNoLibraryText) {
    vesk_test::FakeAcidevServer hub;
    // With one app present the listing has an entry 0 to spoil, and an empty result cannot be put
    // down to an empty hub.
    hub.add_app("NOTES", {"no_auth"});
    hub.answer_hostile_json("/v1/app-configurations", "/0/app_name", HostileJson::kHugeNumber);
    vesk_core::ConfigService config;
    // The overrides go in before the factory is built and asked for plug-ins, so that it reaches
    // the fake.
    for (const auto& [name, value] : hub.settings()) config.set_override(name, value);
    const vesk_test::LogCapture log;
    EXPECT_TRUE(vesk_server_plugins::acidev::AcidevPluginFactory(&config).generate_plugins().empty());
    // An empty plug-in list alone would not tell why it is empty; this line ties it to the
    // unreadable member. The pointer "/0/app_name" is reported as "[0].app_name".
    EXPECT_NE(log.text().find("The tool hub's answer could not be read: a number out of range at [0].app_name"),
              std::string::npos)
        << log.text();
    EXPECT_EQ(log.text().find("json.exception"), std::string::npos);
}

}  // namespace
}  // namespace acidev_test
