// What the caller or the sandbox service can send that must stay bounded: time limits
// past any arithmetic, a sandbox id that is no path segment, 10 MB error texts, and a
// run that reports more new files than any run writes.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "code_interpreter_host.hpp"
#include "vesk_core/helpers/text.hpp"
#include "vesk_server_plugins/code_interpreter/constant.hpp"

namespace code_interpreter_test {
namespace {

using vesk_test::E2BScript;

// What the answers and logs may hold of an outside text: its first 1,000 characters and " [cut]".
using vesk_core::helpers::relayed_text;

Json result_of(const Answer& answer) {
    const Json data = answer.body.value("data", Json());
    return data.is_string() ? Json::parse(data.get<std::string>()) : data;
}

TEST(CodeInterpreterBounds, TimeLimitsNoArithmeticCouldHoldAre422OverHttpAndMcp) {
    CodeInterpreterHost host;
    for (const Json& timeout : {Json(std::numeric_limits<std::int64_t>::max()),
                                Json(std::numeric_limits<std::int64_t>::min()),
                                Json(std::numeric_limits<std::uint64_t>::max()), Json(1e20), Json(-1e20)}) {
        SCOPED_TRACE(timeout.dump());
        const Json body{{"code", "print(1)"}, {"timeout", timeout}};
        EXPECT_EQ(host.run_as_master(body).status, 422);
        const Json tool = host.mcp_call("code_interpreter", "code_interpreter_execute_code", Json{{"request", body}},
                                        kMasterKey);
        EXPECT_TRUE(tool.value("isError", false)) << tool.dump();
    }
    EXPECT_TRUE(host.e2b.requests().empty());
}

TEST(CodeInterpreterBounds, TheSandboxIdIsOneSegmentOfTheKillAndADotSegmentIsNeverCalled) {
    CodeInterpreterHost host;
    host.e2b.name_next_sandbox("sbx/7");
    EXPECT_EQ(result_of(host.run_as_master(Json{{"code", "print(1)"}}))["status"], "success");
    EXPECT_EQ(host.e2b.requests_to("/sandboxes/sbx%2F7").size(), 1u);

    host.e2b.clear();
    host.e2b.name_next_sandbox("..");
    EXPECT_EQ(result_of(host.run_as_master(Json{{"code", "print(1)"}}))["status"], "success");
    for (const auto& seen : host.e2b.requests()) EXPECT_NE(seen.request.method, "DELETE") << seen.request.path;
    EXPECT_FALSE(host.only_sandbox().killed);
}

TEST(CodeInterpreterBounds, TenMegabyteErrorTextsAreCutInTheResult) {
    CodeInterpreterHost host;
    const std::string huge(10u << 20, 'z');
    struct Case {
        const char* path;
        std::string body;
        std::string error;
    };
    const std::vector<Case> cases{
        {"/v2/sandboxes", Json{{"code", 500}, {"message", huge}}.dump(), "Failed to create sandbox: 500: " + relayed_text(huge)},
        {"/execute", huge, "The code runner answered 500: " + relayed_text(huge)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        host.e2b.clear();
        host.e2b.fail_next(c.path, 500, c.body);
        const auto answer = host.run_as_master(Json{{"code", "print(1)"}});
        ASSERT_EQ(answer.status, 200);
        EXPECT_EQ(result_of(answer)["error"], c.error);
        EXPECT_LT(answer.body.dump().size(), 10'000u);
    }
}

TEST(CodeInterpreterBounds, ARunReportingMoreNewFilesThanTheCapDownloadsOnlyTheCap) {
    CodeInterpreterHost host;
    E2BScript script;
    const std::size_t reported = vesk_server_plugins::code_interpreter::MAX_CREATED_FILES + 200;
    for (std::size_t n = 0; n < reported; ++n) {
        const std::string path = "/out/f" + std::to_string(n);
        script.events.emplace_back(path, "EVENT_TYPE_CREATE");
        script.events.emplace_back(path, "EVENT_TYPE_CREATE");  // the same path again counts once
    }
    host.e2b.script("many()", script);
    const auto answer = host.run_as_master(Json{{"code", "many()"}, {"output_dirs", {"/out"}}});
    ASSERT_EQ(answer.status, 200);
    std::size_t downloads = 0;
    for (const auto& seen : host.e2b.requests_to("/files")) downloads += seen.request.method == "GET" ? 1 : 0;
    EXPECT_EQ(downloads, vesk_server_plugins::code_interpreter::MAX_CREATED_FILES);
}

}  // namespace
}  // namespace code_interpreter_test
