// POST /execute_code against the fake sandbox service: the body's bounds, the install,
// the data file and its pre-load, the run's output, watched directories and artifacts,
// and the sandbox ended exactly once; the same over MCP.
#include <gtest/gtest.h>

#include "code_interpreter_host.hpp"
#include "support/log_capture.hpp"
#include "vesk_core/crypto/encoding.hpp"

namespace code_interpreter_test {
namespace {

using vesk_test::E2BScript;

// The tests compare this with the codes the fake sandbox received, so it must match the text the
// plugin sends character for character, path included.
const char* const kPreload = "import pandas as pd; df = pd.read_csv('/files/data.csv')";

// A reply without "data" gives a null value here, not an exception. The body itself must be an
// object, since value() throws on any other kind.
Json data_of(const Answer& answer) { return answer.body.value("data", Json()); }

// The order of the steps matters: the refused bodies go first, then the fake's request log is
// found empty, and only then do the accepted bodies run, because each of those does reach the
// sandbox service.
TEST(CodeInterpreterExecute, MalformedBodiesAre422BeforeAnySandboxExists) {
    CodeInterpreterHost host;
    // After the two bodies without usable code, each entry carries a valid code and breaks one
    // other rule, so its 422 has a single cause. 0 and 301 sit just outside the timeout's range.
    // The first data_source is a list holding a record and the number 2; the second is a bare
    // object where a list of records is expected.
    const Json refused[] = {
        Json::object(),
        Json{{"code", ""}},
        Json{{"code", "x"}, {"timeout", 0}},
        Json{{"code", "x"}, {"timeout", 301}},
        Json{{"code", "x"}, {"timeout", "ten"}},
        Json{{"code", "x"}, {"output_dirs", {"/out", "/"}}},
        Json{{"code", "x"}, {"output_dirs", {""}}},
        Json{{"code", "x"}, {"data_source", {{{"a", 1}}, 2}}},
        Json{{"code", "x"}, {"data_source", {{"a", 1}}}},
        Json{{"code", "x"}, {"additional_packages", "numpy"}},
    };
    for (const auto& body : refused) {
        SCOPED_TRACE(body.dump());
        EXPECT_EQ(host.run_as_master(body).status, 422);
    }
    // The loop looks at the status alone. This repeats one body to read the text, which has to
    // name the field and covers both the root and the empty path.
    const auto root = host.run_as_master(Json{{"code", "x"}, {"output_dirs", {"/out", "/"}}});
    EXPECT_NE(root.body.dump().find("output_dirs can't be the root ('/') or empty ('')"), std::string::npos)
        << root.body.dump();
    EXPECT_TRUE(host.e2b.requests().empty());

    // The near side of the same bounds: a single blank counts as code, 1 and 300 are both inside
    // the timeout's range, and null stands for no timeout given. An empty directory list, a text
    // as data_source and an unknown field are all let through.
    const Json accepted[] = {
        Json{{"code", " "}},
        Json{{"code", "x"}, {"timeout", 1}},
        Json{{"code", "x"}, {"timeout", 300}},
        Json{{"code", "x"}, {"timeout", nullptr}},
        Json{{"code", "x"}, {"output_dirs", Json::array()}, {"data_source", "a,b\n1,2"}, {"unknown", true}},
    };
    for (const auto& body : accepted) {
        SCOPED_TRACE(body.dump());
        EXPECT_EQ(host.run_as_master(body).status, 200);
    }
}

// The package list mixes exact repeats with near repeats, and one name holds a quote, so a single
// command line shows the order, the removal of duplicates and the quoting at once.
TEST(CodeInterpreterExecute, OneQuotedInstallWithPandasFirstAndALifetimeThatOutlastsTheRun) {
    CodeInterpreterHost host;
    const auto answer = host.run_as_master(
        Json{{"code", "print(1)"},
             {"timeout", 300},
             {"additional_packages", {"numpy", "pandas>=2", "numpy", "it's", "PANDAS", "pandas"}}});
    ASSERT_EQ(answer.status, 200) << answer.body.dump();
    const auto sandbox = host.only_sandbox();
    EXPECT_EQ(sandbox.template_id, "code-interpreter-v1");
    // The run's limit counts twice, since the pre-load and the code are separate executions: 120 +
    // 2 * 300 + 60 = 780. With the default 30 the same sum gives the 240 checked further down.
    EXPECT_EQ(sandbox.lifetime, 120 + 2 * 300 + 60);
    ASSERT_EQ(sandbox.commands.size(), 1u);
    // pandas leads because the default comes first; the second 'numpy' and the last 'pandas' drop
    // out as exact repeats. 'pandas>=2' and 'PANDAS' stay, because whole texts are compared, case
    // included. For the quote in it's, the shell word is closed, an escaped quote is added and the
    // word is opened again.
    EXPECT_EQ(sandbox.commands[0], "pip install 'pandas' 'numpy' 'pandas>=2' 'it'\\''s' 'PANDAS'");
    const auto start = host.e2b.requests_to("/process.Process/Start");
    ASSERT_EQ(start.size(), 1u);
    // The install's own limit in milliseconds, the same 120 s that the lifetime above sets aside
    // for it.
    EXPECT_EQ(start[0].request.header("connect-timeout-ms"), "120000");

    // The default limit: 30 s, so the sandbox lives 240 s; the default packages alone.
    host.e2b.clear();
    // The fake was cleared first, so the sandbox and commands read below belong to this run and
    // not to the one before.
    ASSERT_EQ(host.run_as_master(Json{{"code", "print(1)"}}).status, 200);
    EXPECT_EQ(host.only_sandbox().lifetime, 240);
    EXPECT_EQ(host.only_sandbox().commands, std::vector<std::string>{"pip install 'pandas'"});
}

TEST(CodeInterpreterExecute, AFailedInstallStillRuns) {
    CodeInterpreterHost host;
    // The install command ends with a non-zero code. The run goes on regardless, and its status
    // reports only how the code itself went.
    host.e2b.set_command_exit_code(1);
    // The fields of a script, in order: stdout chunks, stderr chunks, the error, the files written
    // as path and content, extra watch events as path and type, and a delay.
    host.e2b.script("print(2)", E2BScript{{"2\n"}, {}, std::nullopt, {}, {}, {}});
    const auto answer = host.run_as_master(Json{{"code", "print(2)"}, {"additional_packages", {"nosuchpackage"}}});
    ASSERT_EQ(answer.status, 200);
    EXPECT_EQ(data_of(answer)["status"], "success");
    EXPECT_EQ(data_of(answer)["stdout"], "2\n");
}

TEST(CodeInterpreterExecute, RecordsBecomeDataCsvPreloadedAsDfBeforeTheCode) {
    CodeInterpreterHost host;
    // The two records share only the key "a", so each lacks a column that the other has. The
    // values also cover a text with a comma, a fraction and a boolean.
    const auto answer = host.run_as_master(
        Json{{"code", "print(df)"},
             {"data_source", {{{"a", 1}, {"b", "x, y"}}, {{"a", 2.5}, {"c", true}}}}});
    ASSERT_EQ(answer.status, 200) << answer.body.dump();
    const auto sandbox = host.only_sandbox();
    ASSERT_EQ(sandbox.files.count("/files/data.csv"), 1u);
    // The columns are the union of the keys in the order they first appear. The first record has
    // no c and ends in an empty field; the second has no b, hence the two commas after 2.5. The
    // text with a comma is quoted, and true is written as True.
    EXPECT_EQ(sandbox.files.at("/files/data.csv"), "a,b,c\n1,\"x, y\",\n2.5,,True\n");
    // Two executions in the same sandbox, the pre-load first: print(df) needs the name df to exist
    // by then.
    EXPECT_EQ(sandbox.codes, (std::vector<std::string>{kPreload, "print(df)"}));

    // A text or an empty list is no data: no file and no pre-load.
    for (const Json& source : {Json("a,b\n1,2"), Json::array(), Json("")}) {
        // Cleared for each source, since otherwise the files and codes of the earlier runs would
        // still be on record.
        host.e2b.clear();
        ASSERT_EQ(host.run_as_master(Json{{"code", "print(1)"}, {"data_source", source}}).status, 200);
        EXPECT_TRUE(host.only_sandbox().files.empty()) << source.dump();
        EXPECT_EQ(host.only_sandbox().codes, std::vector<std::string>{"print(1)"});
    }
}

TEST(CodeInterpreterExecute, TheResultCarriesEveryOutputChunkAndTheErrorWithItsTraceback) {
    CodeInterpreterHost host;
    // Two chunks on each stream, so a result that kept only the first or the last chunk would fail
    // the checks below.
    host.e2b.script("print('a'); print('b')", E2BScript{{"a\n", "b\n"}, {"w1\n", "w2\n"}, std::nullopt, {}, {}, {}});
    const auto ok = data_of(host.run_as_master(Json{{"code", "print('a'); print('b')"}}));
    EXPECT_EQ(ok["status"], "success");
    EXPECT_EQ(ok["stdout"], "a\nb\n");
    EXPECT_EQ(ok["stderr"], "w1\nw2\n");
    EXPECT_EQ(ok["error"], "");
    // No output_dirs were given, so nothing was watched and the message takes the place of
    // artifacts and a summary.
    EXPECT_EQ(ok["message"], "No new files were created during execution");
    EXPECT_EQ(ok["code"], "print('a'); print('b')");
    EXPECT_TRUE(ok["duration_ms"].is_number_integer());
    std::vector<std::string> keys;
    for (const auto& [key, value] : ok.items()) keys.push_back(key);
    // The whole list is compared, which fixes the order of the fields as well as their names, and
    // shows that neither "artifacts" nor "result" appears when no file was made.
    EXPECT_EQ(keys, (std::vector<std::string>{"status", "code", "stdout", "stderr", "error", "duration_ms", "message"}));

    // The script prints before it fails, to show that output from before the error is kept.
    host.e2b.script("1/0", E2BScript{{"before\n"},
                                     {},
                                     Json{{"name", "ZeroDivisionError"},
                                          {"value", "division by zero"},
                                          {"traceback", "Traceback (most recent call last):\n  line 1"}},
                                     {},
                                     {},
                                     {}});
    const auto failed = data_of(host.run_as_master(Json{{"code", "1/0"}}));
    EXPECT_EQ(failed["status"], "error");
    EXPECT_EQ(failed["stdout"], "before\n");
    // Built as name, colon, value, then the traceback from the next line on.
    EXPECT_EQ(failed["error"], "ZeroDivisionError: division by zero\nTraceback (most recent call last):\n  line 1");
}

TEST(CodeInterpreterExecute, ARunOverItsLimitIsAnErrorResultAndTheSandboxIsStillKilledOnce) {
    CodeInterpreterHost host;
    // The fake holds its answer for 2.5 s, well past the limit of 1 s asked for below.
    host.e2b.script("sleep()", E2BScript{{}, {}, std::nullopt, {}, {}, std::chrono::milliseconds(2500)});
    const auto answer = host.run_as_master(Json{{"code", "sleep()"}, {"timeout", 1}});
    // Running out of time is an outcome of the code, so the request itself still succeeds and the
    // error is told inside the data.
    ASSERT_EQ(answer.status, 200);
    EXPECT_EQ(data_of(answer)["status"], "error");
    EXPECT_EQ(data_of(answer)["error"], "Execution timed out after 1 seconds");
    EXPECT_EQ(data_of(answer)["stdout"], "");
    const auto sandbox = host.only_sandbox();
    EXPECT_TRUE(sandbox.killed);
    // The count is checked beside the flag because the flag alone would not show a second kill.
    EXPECT_EQ(sandbox.kills, 1);
}

TEST(CodeInterpreterExecute, CreatedFilesComeBackAsArtifactsBesideTheResultAndASummary) {
    CodeInterpreterHost host;
    // The length is given because the bytes hold a zero: without it the string would stop after 8
    // of the 10 bytes, and the base64 check would no longer cover binary content.
    const std::string png("\x89PNG\r\n\x1a\n\0\xff", 10);
    // Of the four files, /elsewhere/c.txt lies in no watched directory and must not come back.
    // /home/user/rel/d.txt is where the relative directory "rel" leads. The removal event for
    // a.png must not take that file out of the artifacts.
    host.e2b.script("plot()", E2BScript{{"done\n"},
                                        {"note\n"},
                                        std::nullopt,
                                        {{"/out/a.png", png}, {"/out/sub/b.csv", "x\n1\n"}, {"/elsewhere/c.txt", "no"},
                                         {"/home/user/rel/d.txt", ""}},
                                        {{"/out/a.png", "EVENT_TYPE_REMOVE"}},
                                        {}});
    // "/out/" is listed twice and is set up twice, which is why three MakeDir calls are counted
    // below, yet each file in it is reported once.
    const auto answer = host.run_as_master(Json{{"code", "plot()"}, {"output_dirs", {"/out/", "rel", "/out/"}}});
    ASSERT_EQ(answer.status, 200) << answer.body.dump();
    const Json data = data_of(answer);
    EXPECT_EQ(data["status"], "success");
    EXPECT_EQ(data["stderr"], "note\n");
    EXPECT_EQ(data["error"], "");
    EXPECT_TRUE(data.contains("duration_ms"));
    // The no-files message and the artifacts exclude each other.
    EXPECT_FALSE(data.contains("message"));
    ASSERT_EQ(data["artifacts"].size(), 3u) << data.dump();
    // The directory was given as "/out/", but the path in the description has a single slash: the
    // doubled one from joining is collapsed. The bytes travel as base64.
    EXPECT_EQ(data["artifacts"][0],
              Json({{"name", "a.png"},
                    {"mime_type", "image/png"},
                    {"description", "File created during execution: /out/a.png"},
                    {"data", vesk_core::crypto::base64_encode(png)}}));
    EXPECT_EQ(data["artifacts"][1]["name"], "b.csv");
    EXPECT_EQ(data["artifacts"][2]["name"], "d.txt");
    EXPECT_EQ(data["artifacts"][2]["data"], "");  // an empty file is still a file
    // The printed "done" brings its own line end, and the summary adds another. An image is shown
    // by its file name, any other file by its path, and that path keeps the directory as the
    // request wrote it, so d.txt is under rel and not under /home/user.
    EXPECT_EQ(data["result"],
              "Code executed successfully (status: success).\n"
              "Output: done\n\n"
              "Downloaded 3 file(s) created during execution:\n\n"
              "- **a.png** (Image): ![a.png](a.png)\n"
              "- **b.csv** (text/csv): `/out/sub/b.csv`\n"
              "- **d.txt** (text/plain): `rel/d.txt`\n");
    // Made and watched before the run, each watch stopped after it; the sandbox killed once.
    EXPECT_EQ(host.e2b.requests_to("/filesystem.Filesystem/MakeDir").size(), 3u);
    EXPECT_EQ(host.e2b.requests_to("/filesystem.Filesystem/RemoveWatcher").size(), 3u);
    EXPECT_EQ(host.only_sandbox().kills, 1);
}

TEST(CodeInterpreterExecute, AFailedRunThatMadeFilesSaysSoInItsSummary) {
    CodeInterpreterHost host;
    host.e2b.script("boom()", E2BScript{{}, {}, Json{{"name", "E"}, {"value", "v"}, {"traceback", "t"}},
                                        {{"/out/r.json", "{}"}}, {}, {}});
    const Json data = data_of(host.run_as_master(Json{{"code", "boom()"}, {"output_dirs", {"/out"}}}));
    EXPECT_EQ(data["status"], "error");
    EXPECT_EQ(data["error"], "E: v\nt");
    // rfind with position 0 tests for a prefix. The file line follows the status line directly,
    // because an empty stdout gets no "Output:" line.
    EXPECT_EQ(data["result"].get<std::string>().rfind("Code execution failed (status: error).\nDownloaded 1 file(s)", 0), 0u)
        << data.dump();
}

TEST(CodeInterpreterExecute, AFileThatFailsToComeDownIsLeftOutAndTheOthersStillCome) {
    // A limit of 1024 bytes lets the two short texts through and stops the file of 4096.
    CodeInterpreterHost host(std::map<std::string, std::string>{{"CODE_INTERPRETER_MAX_FILE_BYTES", "1024"}});
    host.e2b.script("write()", E2BScript{{}, {}, std::nullopt,
                                         {{"/out/1.txt", "one"}, {"/out/big.bin", std::string(4096, 'x')},
                                          {"/out/3.txt", "three"}},
                                         {}, {}});
    const Json data = data_of(host.run_as_master(Json{{"code", "write()"}, {"output_dirs", {"/out"}}}));
    ASSERT_EQ(data["artifacts"].size(), 2u) << data.dump();
    EXPECT_EQ(data["artifacts"][0]["name"], "1.txt");
    EXPECT_EQ(data["artifacts"][1]["name"], "3.txt");
    // The count is of the files created, so the one left out is included: 3 here beside 2
    // artifacts.
    EXPECT_NE(data["result"].get<std::string>().find("Downloaded 3 file(s)"), std::string::npos);
    EXPECT_NE(data["result"].get<std::string>().find("per file set by CODE_INTERPRETER_MAX_FILE_BYTES: `/out/big.bin`."),
              std::string::npos)
        << "the file left out is named";

    // None comes down: the summary still names it, beside no artifacts and no no-files message.
    host.e2b.clear();
    host.e2b.script("big()", E2BScript{{}, {}, std::nullopt, {{"/out/big.bin", std::string(4096, 'x')}}, {}, {}});
    const Json none = data_of(host.run_as_master(Json{{"code", "big()"}, {"output_dirs", {"/out"}}}));
    EXPECT_EQ(none["status"], "success");
    EXPECT_FALSE(none.contains("message"));
    // The fallback is null, which differs from an empty list, so this passes only if "artifacts"
    // is present and empty.
    EXPECT_EQ(none.value("artifacts", Json()), Json::array());
    EXPECT_NE(none.value("result", "").find("`/out/big.bin`."), std::string::npos) << none.dump();
}

TEST(CodeInterpreterExecute, ADirectoryThatCannotBeWatchedIsSkippedAndTheOthersStillReport) {
    CodeInterpreterHost host;
    // Only the next MakeDir fails. The directories are set up in the order listed, so the failure
    // falls on /first and /second is watched as usual.
    host.e2b.fail_next("/filesystem.Filesystem/MakeDir", 500, R"({"code":"internal","message":"disk full"})");
    host.e2b.script("w()", E2BScript{{}, {}, std::nullopt, {{"/first/a.txt", "a"}, {"/second/b.txt", "b"}}, {}, {}});
    const Json data = data_of(host.run_as_master(Json{{"code", "w()"}, {"output_dirs", {"/first", "/second"}}}));
    ASSERT_EQ(data["artifacts"].size(), 1u) << data.dump();
    EXPECT_EQ(data["artifacts"][0]["description"], "File created during execution: /second/b.txt");
}

// A redirect is not followed and is no answer of the sandbox's, whatever its body says:
// the failed install names the status, not an error the redirect's body claims.
TEST(CodeInterpreterExecute, ARedirectedInstallIsAFailureNamingTheStatus) {
    for (const int status : {302, 307}) {
        SCOPED_TRACE(status);
        CodeInterpreterHost host;
        const vesk_test::LogCapture log;
        // The body is shaped like an error of the service itself, so code that parsed it without
        // looking at the status would report "moved".
        host.e2b.fail_next("/process.Process/Start", status, R"({"code":"already_exists","message":"moved"})");
        host.e2b.script("print(2)", E2BScript{{"2\n"}, {}, std::nullopt, {}, {}, {}});
        const auto answer = host.run_as_master(Json{{"code", "print(2)"}, {"additional_packages", {"numpy"}}});
        ASSERT_EQ(answer.status, 200) << answer.body.dump();
        // As with any failed install, the code still runs; the failure shows only in the log.
        EXPECT_EQ(data_of(answer)["status"], "success");
        EXPECT_NE(log.text().find("process.Process/Start failed: http " + std::to_string(status)), std::string::npos)
            << log.text();
        // The redirect's own message must not appear, since that would mean its body had been
        // taken for the service's answer.
        EXPECT_EQ(log.text().find("moved"), std::string::npos) << log.text();
    }
}

TEST(CodeInterpreterExecute, ARunWithoutWatchesPaysNoSettlePause) {
    CodeInterpreterHost host;
    const auto began = std::chrono::steady_clock::now();
    // Three runs share one bound, so a pause taken by every run would count three times against
    // it: 1500 ms leaves 500 ms a run on average.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(host.run_as_master(Json{{"code", "print(1)"}}).status, 200);
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(1500));
}

TEST(CodeInterpreterExecute, OverMcpTheToolAnswersLikeTheRoute) {
    CodeInterpreterHost host;
    host.e2b.script("print(40 + 2)", E2BScript{{"42\n"}, {}, std::nullopt, {}, {}, {}});
    // Over MCP the body sits under "request". The data_source is a list with one record, which is
    // enough to bring on the pre-load.
    const Json result = host.mcp_call("code_interpreter", "code_interpreter_execute_code",
                                      Json{{"request", {{"code", "print(40 + 2)"}, {"data_source", {{{"n", 1}}}}}}}, kMasterKey);
    ASSERT_FALSE(result.is_null());
    EXPECT_FALSE(result.value("isError", false)) << result.dump();
    // The structured content has the same "data" envelope as the HTTP answer.
    EXPECT_EQ(result["structuredContent"]["data"]["stdout"], "42\n");
    EXPECT_EQ(host.only_sandbox().codes.front(), kPreload);

    const Json invalid = host.mcp_call("code_interpreter", "code_interpreter_execute_code",
                                       Json{{"request", {{"code", "x"}, {"output_dirs", {"/"}}}}}, kMasterKey);
    // What the route answers with 422 comes back here as a tool result marked as an error. The
    // fallback is false, so a result without the mark fails the check.
    EXPECT_TRUE(invalid.value("isError", false)) << invalid.dump();

    // A user's own key over MCP, with the key and the token joined by a colon.
    ASSERT_EQ(host.register_key("work", kUserSandboxKey).status, 200);
    // Clears away the run made with the master key, so that the sandbox checked below is the one
    // opened for the user.
    host.e2b.clear();
    const Json own = host.mcp_call("code_interpreter", "code_interpreter_execute_code", Json{{"request", {{"code", "print(1)"}}}},
                                   host.key + ":" + host.token);
    EXPECT_FALSE(own.value("isError", false)) << own.dump();
    // The sandbox was opened with the key the user registered, which shows that the joined
    // credentials led to that user's own record.
    EXPECT_EQ(host.only_sandbox().api_key, kUserSandboxKey);
}

}  // namespace
}  // namespace code_interpreter_test
