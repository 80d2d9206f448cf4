// The pieces of the answer that a run through the fake would show only by chance: file
// names and paths, the package list, the CSV form, the run record, the error text.
#include <gtest/gtest.h>

#include <sstream>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/code_interpreter/helper/execute_code.hpp"
#include "vesk_server_plugins/code_interpreter/helper/records_csv.hpp"
#include "vesk_server_plugins/code_interpreter/helper/results.hpp"
#include "vesk_server_plugins/code_interpreter/helper/sandbox/utils.hpp"
#include "vesk_server_plugins/code_interpreter/service/sandbox_creator.hpp"

namespace code_interpreter_shapes {
namespace {

namespace ci = vesk_server_plugins::code_interpreter;
using ci::helper::sandbox::E2BFileWatcher;
using ci::helper::sandbox::ExecutionResult;
using ci::helper::sandbox::ExecutionStatus;
using vesk_core::Json;

// The parts are joined with a slash, and each "//" then becomes "/" in a single pass that does not
// look at its own result. "/out/" and "a.png" give "/out//a.png" and then "/out/a.png"; "/out//"
// and "x" give "/out///x", of which one doubled slash remains. A relative directory stays
// relative.
TEST(CodeInterpreterShapes, WatchedPathsJoinWithDoubleSlashesCollapsedOnce) {
    const std::pair<std::pair<const char*, const char*>, const char*> cases[] = {
        {{"/out", "a.png"}, "/out/a.png"},   {{"/out/", "a.png"}, "/out/a.png"},
        {{"out", "a.png"}, "out/a.png"},     {{"/out", "sub/b.csv"}, "/out/sub/b.csv"},
        {{"//", "x"}, "//x"},                {{"/out//", "x"}, "/out//x"},
        {{" ", "x"}, " /x"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(E2BFileWatcher::join_path(input.first, input.second), expected) << input.first << " " << input.second;
    }
}

TEST(CodeInterpreterShapes, FileNamesAreTheLastComponentOrAStableFallback) {
    EXPECT_EQ(ci::helper::extract_filename("/out/sub/b.csv"), "b.csv");
    EXPECT_EQ(ci::helper::extract_filename("plain.txt"), "plain.txt");
    // Neither path has a last component: one ends in a slash, the other is empty.
    for (const char* path : {"/out/", ""}) {
        const std::string name = ci::helper::extract_filename(path);
        ASSERT_EQ(name.rfind("sandbox_file_", 0), 0u) << name;
        // "sandbox_file_" is 13 characters long, so the number starts at index 13; stoi throws if
        // no digits follow.
        const int number = std::stoi(name.substr(13));
        EXPECT_GE(number, 0);
        EXPECT_LE(number, 9999);
        // The same path gives the same name again, so the number cannot come from a counter.
        EXPECT_EQ(name, ci::helper::extract_filename(path));
    }
}

TEST(CodeInterpreterShapes, PackagesStartWithPandasAndKeepEachTextOnceInFirstOrder) {
    using Creator = ci::service::SandboxCreatorService;
    using List = std::vector<std::string>;
    // No list and an empty list both mean the default package alone.
    EXPECT_EQ(Creator::prepare_packages(std::nullopt), List{"pandas"});
    EXPECT_EQ(Creator::prepare_packages(List{}), List{"pandas"});
    EXPECT_EQ(Creator::prepare_packages(List{"pandas"}), List{"pandas"});
    EXPECT_EQ(Creator::prepare_packages(List{"numpy", "pandas", "numpy", "scipy"}), (List{"pandas", "numpy", "scipy"}));
    // Only exact repeats are dropped. An empty text is kept like any other, once, at the place
    // where it first stood.
    EXPECT_EQ(Creator::prepare_packages(List{"PANDAS", "", "x", ""}), (List{"pandas", "PANDAS", "", "x"}));
    EXPECT_EQ(Creator::DEFAULT_ADDITIONAL_PACKAGES(), List{"pandas"});
    // Each name is one shell word, whatever it holds.
    EXPECT_EQ(ci::helper::sandbox::E2BRemoteSandbox::install_command({"pandas>=2", "a b", "$(rm -rf /)", "x'y"}),
              "pip install 'pandas>=2' 'a b' '$(rm -rf /)' 'x'\\''y'");
}

TEST(CodeInterpreterShapes, TheSandboxOutlivesTheInstallThePreloadAndTheRun) {
    EXPECT_EQ(ci::helper::sandbox_lifetime(30).count(), 240);
    // 270 seconds more of run time add 540 to the lifetime, because the limit is counted once for
    // the pre-load and once for the run.
    EXPECT_EQ(ci::helper::sandbox_lifetime(300).count(), 780);
}

TEST(CodeInterpreterShapes, RecordsBecomeCsvWithTheUnionOfTheirKeys) {
    // The first record has a null and no c, the second has no b and holds a nested object.
    std::vector<vesk_server_plugins::handler::model::JsonObject> records{
        {Json{{"b", "quote \"me\""}, {"a", nullptr}}}, {Json{{"a", false}, {"c", Json{{"n", 1}}}}}};
    // The header follows first appearance, b then a, and not the alphabet. Null and a missing key
    // both become an empty field. Quotes inside a value are doubled and the value is wrapped in
    // quotes, which also applies to the nested object, written as compact JSON.
    EXPECT_EQ(ci::helper::records_to_csv(records), "b,a,c\n\"quote \"\"me\"\"\",,\n,False,\"{\"\"n\"\":1}\"\n");
}

TEST(CodeInterpreterShapes, TheRunRecordFillsItsTextAndExitCodeFromStatusAndError) {
    const auto ok = ExecutionResult::create(ExecutionStatus::SUCCESS, "c", "42\n");
    EXPECT_EQ(ok.text, "42\n");
    EXPECT_EQ(ok.exit_code, 0);
    EXPECT_FALSE(ok.duration_ms);
    const auto failed = ExecutionResult::create(ExecutionStatus::ERROR, "c", "out", "", "boom", 5);
    // The error text wins over the output when both are there.
    EXPECT_EQ(failed.text, "boom");
    EXPECT_EQ(failed.exit_code, 1);
    // Without an error text, the output is used even for a failed run.
    EXPECT_EQ(ExecutionResult::create(ExecutionStatus::ERROR, "c", "out").text, "out");
    EXPECT_EQ(ExecutionResult::create(ExecutionStatus::TIMEOUT, "c").exit_code, 1);
    // The exit code follows the status alone: an error text beside a success still gives 0.
    EXPECT_EQ(ExecutionResult::create(ExecutionStatus::SUCCESS, "c", "", "", "warn").exit_code, 0);
}

TEST(CodeInterpreterShapes, DurationsTruncateTowardZero) {
    namespace s = ci::helper::sandbox;
    const double now = s::wall_clock_seconds();
    // The tolerance allows for the time that passes between reading the clock and the call.
    EXPECT_NEAR(static_cast<double>(s::calculate_duration_ms(now - 1.25)), 1250.0, 20.0);
    // A start in the future gives a negative duration. The difference is about -10001.5 ms, which
    // truncates toward zero to -10001; time passing before the call moves it closer to zero, so a
    // range is checked.
    EXPECT_EQ(s::calculate_duration_ms(now + 10.0015) <= -10000, true);
    EXPECT_GE(s::calculate_duration_ms(now + 10.0015), -10002);
}

TEST(CodeInterpreterShapes, TheErrorResultIsEightLinesOfAsciiJson) {
    const std::string text = ci::helper::create_error_result("print(\"é\")\nx", "it broke");
    // The text is compared whole, which fixes the order of the fields and the indent of two. The
    // accented letter is escaped to ASCII, and the line break in the code is escaped too, so it
    // adds no ninth line.
    EXPECT_EQ(text,
              "{\n"
              "  \"status\": \"error\",\n"
              "  \"code\": \"print(\\\"\\u00e9\\\")\\nx\",\n"
              "  \"stdout\": \"\",\n"
              "  \"stderr\": \"\",\n"
              "  \"error\": \"it broke\",\n"
              "  \"duration_ms\": 0\n"
              "}");
}

TEST(CodeInterpreterShapes, SummariesLeaveOutAnEmptyOutputLine) {
    // An empty stdout must leave out the "Output:" line together with the blank line after it. The
    // function gets only paths, so the file's type has to come from its name.
    const Json quiet{{"status", "success"}, {"stdout", ""}};
    EXPECT_EQ(ci::helper::create_execution_summary(quiet, {"/o/report.pdf"}),
              "Code executed successfully (status: success).\n"
              "Downloaded 1 file(s) created during execution:\n\n"
              "- **report.pdf** (application/pdf): `/o/report.pdf`\n");
}

}  // namespace
}  // namespace code_interpreter_shapes
