// What the caller or the sandbox service can send that must stay bounded: time limits
// past any arithmetic, a sandbox id that is no path segment, 10 MB error texts, a run
// that reports more new files than any run writes, and files larger together than one
// answer may hold.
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

std::size_t downloads_made(const vesk_test::FakeE2BServer& e2b) {
    std::size_t downloads = 0;
    for (const auto& seen : e2b.requests_to("/files")) downloads += seen.request.method == "GET" ? 1 : 0;
    return downloads;
}

// 1,000-byte files are 1,336 bytes of base64: three fit a run limit of 4,096 bytes. The
// 2,000-byte file passes the per-file limit alone and is left out, named; the fourth small
// one still fits, the fifth is tried within the 66 bytes left and ends the downloads.
TEST(CodeInterpreterBounds, ARunsFilesComeDownOnlyUpToTheRunLimitOverHttpAndMcp) {
    CodeInterpreterHost host(std::map<std::string, std::string>{{"CODE_INTERPRETER_MAX_FILE_BYTES", "1500"},
                                                                {"CODE_INTERPRETER_MAX_RUN_BYTES", "4096"}});
    host.e2b.script("many()", E2BScript::writing_files("/out", {1000, 2000, 1000, 1000, 1000, 1000}));
    const Json body{{"code", "many()"}, {"output_dirs", {"/out"}}};
    const std::string warning =
        "\nNot downloaded: 1 file(s) past the limit of 1500 bytes per file set by CODE_INTERPRETER_MAX_FILE_BYTES: "
        "`/out/f1`.\nNot downloaded: 2 file(s) past the limit of 4096 bytes of file data per run set by "
        "CODE_INTERPRETER_MAX_RUN_BYTES.\n";
    const auto check = [&](const Json& data) {
        ASSERT_EQ(data["artifacts"].size(), 3u) << data.dump();
        std::size_t held = 0;
        for (const auto& artifact : data["artifacts"]) held += artifact["data"].get<std::string>().size();
        EXPECT_EQ(held, 3u * 1336u);
        EXPECT_EQ(data["artifacts"][0]["name"], "f0");
        EXPECT_EQ(data["artifacts"][1]["name"], "f2");
        EXPECT_EQ(data["artifacts"][2]["name"], "f3");
        const std::string summary = data["result"].get<std::string>();
        EXPECT_NE(summary.find("Downloaded 6 file(s) created during execution:"), std::string::npos) << summary;
        EXPECT_NE(summary.find("- **f5** (application/octet-stream): `/out/f5`\n"), std::string::npos) << summary;
        EXPECT_EQ(summary.substr(summary.size() - warning.size()), warning) << summary;
        EXPECT_EQ(downloads_made(host.e2b), 5u);
    };
    check(result_of(host.run_as_master(body)));

    host.e2b.clear();
    host.e2b.script("many()", E2BScript::writing_files("/out", {1000, 2000, 1000, 1000, 1000, 1000}));
    const Json tool = host.mcp_call("code_interpreter", "code_interpreter_execute_code", Json{{"request", body}}, kMasterKey);
    ASSERT_FALSE(tool.value("isError", false)) << tool.dump();
    check(tool["structuredContent"]["data"]);

    // Within the limit nothing is said.
    host.e2b.clear();
    host.e2b.script("two()", E2BScript::writing_files("/out", {1000, 1000}));
    const Json two = result_of(host.run_as_master(Json{{"code", "two()"}, {"output_dirs", {"/out"}}}));
    EXPECT_EQ(two["artifacts"].size(), 2u);
    EXPECT_EQ(two["result"].get<std::string>().find("Not downloaded"), std::string::npos);
}

// A run whose one file is past the per-file limit still answers the summary, naming it.
TEST(CodeInterpreterBounds, ARunsOneFileOverTheFileLimitIsNamedWithoutDataOverHttpAndMcp) {
    CodeInterpreterHost host(std::map<std::string, std::string>{{"CODE_INTERPRETER_MAX_FILE_BYTES", "1500"}});
    const Json body{{"code", "big()"}, {"output_dirs", {"/out"}}};
    const std::string summary =
        "Code executed successfully (status: success).\nDownloaded 1 file(s) created during execution:\n\n"
        "- **f0** (application/octet-stream): `/out/f0`\n\nNot downloaded: 1 file(s) past the limit of 1500 bytes "
        "per file set by CODE_INTERPRETER_MAX_FILE_BYTES: `/out/f0`.\n";
    const auto check = [&](const Json& data) {
        EXPECT_EQ(data.value("result", Json()), summary) << data.dump();
        EXPECT_EQ(data.value("artifacts", Json()), Json::array());
        EXPECT_FALSE(data.contains("message"));
    };
    host.e2b.script("big()", E2BScript::writing_files("/out", {2000}));
    check(result_of(host.run_as_master(body)));

    host.e2b.clear();
    host.e2b.script("big()", E2BScript::writing_files("/out", {2000}));
    const Json tool = host.mcp_call("code_interpreter", "code_interpreter_execute_code", Json{{"request", body}}, kMasterKey);
    ASSERT_FALSE(tool.value("isError", false)) << tool.dump();
    check(tool["structuredContent"]["data"]);

    // A file that fails for another reason is no limit's: the answer stays as it was.
    host.e2b.clear();
    host.e2b.script("big()", E2BScript::writing_files("/out", {100}));
    host.e2b.fail_next("/files", 500, "gone");
    const Json failed = result_of(host.run_as_master(body));
    EXPECT_FALSE(failed.contains("result")) << failed.dump();
    EXPECT_FALSE(failed.contains("artifacts"));
}

// A run whose file the process's budget has no room for is 503 with the budget's refusal
// (on MCP the tool's error): never a success without its files, nor its error record as
// the text of a 200's data. At the least budget a 60 MiB file is within the per-file limit
// but past what one call may hold of the process's bytes.
TEST(CodeInterpreterBounds, ARunWhoseDownloadTheProcessHasNoRoomForIs503OverHttpAndMcp) {
    CodeInterpreterHost host(std::map<std::string, std::string>{{"VESK_MAX_SERVER_BYTES", "64MiB"},
                                                                {"VESK_SERVER_BYTES_WAIT_SECONDS", "0"}});
    const Json body{{"code", "big()"}, {"output_dirs", {"/out"}}};
    const std::string refusal = "VESK_MAX_SERVER_BYTES";
    host.e2b.script("big()", E2BScript::writing_files("/out", {60u << 20}));
    const auto answer = host.run_as_master(body);
    EXPECT_EQ(answer.status, 503) << answer.body.dump().substr(0, 400);
    EXPECT_NE(answer.body.value("detail", "").find(refusal), std::string::npos) << answer.body.dump().substr(0, 400);
    EXPECT_TRUE(host.only_sandbox().killed) << "the sandbox of a stopped run is still ended";

    host.e2b.clear();
    host.e2b.script("big()", E2BScript::writing_files("/out", {60u << 20}));
    const Json tool = host.mcp_call("code_interpreter", "code_interpreter_execute_code", Json{{"request", body}}, kMasterKey);
    EXPECT_TRUE(tool.value("isError", false)) << tool.dump().substr(0, 400);
    EXPECT_NE(tool.dump().find(refusal), std::string::npos) << tool.dump().substr(0, 400);
}

}  // namespace
}  // namespace code_interpreter_test
