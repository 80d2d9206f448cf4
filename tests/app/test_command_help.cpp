// `vesk --help` and `vesk <command> --help`: the usage text on standard output, exit code
// 0, before any option is read, so help needs no valid options, no settings and no store.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/program_run.hpp"
#include "support/temp_dir.hpp"

namespace command_help_tests {

struct HelpRun {
    int status;
    std::string out;
    std::string err;
};

// `words` go to the shell as written; the run is cut after 20 s so a command that serves
// instead of helping fails the test rather than hanging it.
HelpRun run_vesk(const std::string& words, const vesk_test::TempDir& scratch) {
    const std::string err_path = (scratch.path() / "stderr.txt").string();
    const auto run = vesk_test::run_shell("env -u VESK_REDIS_URL -u VESK_DATABASE_URL timeout 20 " +
                                          std::string(VESK_BINARY) + " " + words + " 2>" + err_path);
    std::ifstream in(err_path);
    std::stringstream err;
    err << in.rdbuf();
    return {run.status, run.out, err.str()};
}

const std::vector<std::string> kCommands = {"serve", "worker", "routes", "client", "user"};

TEST(CommandHelp, EveryCommandAnswersHelpWithItsUsage) {
    const vesk_test::TempDir scratch;
    for (const auto& command : kCommands) {
        for (const std::string asked : {"--help", "-h"}) {
            const HelpRun run = run_vesk(command + " " + asked, scratch);
            SCOPED_TRACE(command + " " + asked);
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.out.rfind("usage: vesk " + command + " ", 0), 0u) << run.out;
            EXPECT_NE(run.out.find("options:\n"), std::string::npos) << run.out;
            EXPECT_NE(run.out.find("  --data-dir DIR"), std::string::npos) << run.out;
            EXPECT_NE(run.out.find("  --config FILE"), std::string::npos) << run.out;
            EXPECT_NE(run.out.find("docs/SETTINGS.md"), std::string::npos) << run.out;
            // A worker opens no store, so its help promises none in its data folder.
            if (command == "worker") {
                EXPECT_EQ(run.out.find("vesk.db"), std::string::npos) << run.out;
            }
            EXPECT_EQ(run.err, "");
        }
    }
}

TEST(CommandHelp, HelpIsAnsweredBeforeTheOptionsAreReadOrAnythingIsOpened) {
    const vesk_test::TempDir scratch;
    const std::string data = (scratch.path() / "var").string();
    const std::vector<std::string> cases = {
        "serve --port 99999 --help",                    // an option the parser refuses
        "worker --help",                                // no VESK_REDIS_URL
        "user create alice --help",                     // no --client-key
        "client create app --data-dir " + data + " --help",  // a store that would be made
        "routes --plugin no_such_plugin -h",
    };
    for (const auto& words : cases) {
        const HelpRun run = run_vesk(words, scratch);
        EXPECT_EQ(run.status, 0) << words << "\n" << run.err;
        EXPECT_EQ(run.out.rfind("usage: vesk ", 0), 0u) << words << "\n" << run.out;
    }
    EXPECT_FALSE(std::filesystem::exists(data));
}

TEST(CommandHelp, TheOverviewListsEveryCommand) {
    const vesk_test::TempDir scratch;
    for (const std::string asked : {"--help", "-h"}) {
        const HelpRun run = run_vesk(asked, scratch);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out.rfind("usage: vesk <command> [options]\n", 0), 0u) << run.out;
        for (const auto& command : kCommands) {
            EXPECT_NE(run.out.find("\n  " + command + "  "), std::string::npos) << command << "\n" << run.out;
        }
    }
    const HelpRun serve_help = run_vesk("--help serve", scratch);
    EXPECT_EQ(serve_help.status, 0);
    EXPECT_EQ(serve_help.out.rfind("usage: vesk serve ", 0), 0u) << serve_help.out;

    // Without a command, or with an unknown one, the overview is an error on standard error.
    const HelpRun bare = run_vesk("", scratch);
    EXPECT_EQ(bare.status, 2);
    EXPECT_EQ(bare.out, "");
    EXPECT_NE(bare.err.find("usage: vesk <command>"), std::string::npos) << bare.err;
    const HelpRun unknown = run_vesk("frobnicate --help", scratch);
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("unknown command 'frobnicate'"), std::string::npos) << unknown.err;
}

TEST(CommandHelp, AUsageErrorNamesTheCommandsUsageAndItsHelp) {
    const vesk_test::TempDir scratch;
    const HelpRun run = run_vesk("user create alice", scratch);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("vesk user: user create needs --client-key KEY"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("usage: vesk user create IDENTIFIER --client-key KEY"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("vesk user --help"), std::string::npos) << run.err;
}

}  // namespace command_help_tests
