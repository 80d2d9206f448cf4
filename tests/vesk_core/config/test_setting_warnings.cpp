// A misspelt setting is named at start: the environment's VESK_ names and the --config file's
// lines that no setting reads, each once, with the nearest setting's name where one is close.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "vesk_core/config/config_service.hpp"
#include "vesk_core/config/setting_warnings.hpp"

namespace {

using vesk_core::ConfigService;
using vesk_core::config::nearest_setting;
using vesk_core::config::setting_warnings;

// The one warning `warnings` holds that mentions `text`, or none.
std::optional<std::string> warning_about(const std::vector<std::string>& warnings, const std::string& text) {
    std::optional<std::string> found;
    for (const auto& warning : warnings) {
        if (warning.find(text) == std::string::npos) continue;
        EXPECT_FALSE(found) << "warned of " << text << " twice:\n" << *found << "\n" << warning;
        found = warning;
    }
    return found;
}

TEST(SettingWarnings, TheEnvironmentsUnknownVeskNamesAreNamedWithTheNearestSetting) {
    struct Case {
        const char* name;
        bool warned;
        const char* nearest;  // the "did you mean" name, or nullptr for none
    };
    const Case cases[] = {
        {"VESK_MAX_SERVERBYTES", true, "VESK_MAX_SERVER_BYTES"},  // a dropped underscore
        {"VESK_MAX_BODY_BYTE", true, "VESK_MAX_BODY_BYTES"},      // a dropped letter
        {"VESK_HTTP_THERADS", true, "VESK_HTTP_THREADS"},         // two letters swapped
        {"VESK_REDIS_URI", true, "VESK_REDIS_URL"},               // one letter wrong
        {"VESK_SQL_POOL_SIZ", true, "VESK_SQL_POOL_SIZE"},
        {"VESK_NOTHING_LIKE_ANY_SETTING", true, nullptr},         // nothing near: no guess
        {"VESK_MAX_BODY_BYTES", false, nullptr},                  // settings
        {"VESK_DATA_DIR", false, nullptr},
        {"VESK_TEST_REDIS_URL", false, nullptr},                  // the tests', benchmarks' and scripts'
        {"VESK_TEST_SOMETHING_NEW", false, nullptr},
        {"VESK_BENCH_SERVER_CPUS", false, nullptr},
        {"VESK_BINARY", false, nullptr},
        {"VESK_GITHUB_FAKE_BINARY", false, nullptr},
        {"VESK_UPDATE_SNAPSHOTS", false, nullptr},
        {"VESK_HOST", false, nullptr},
        {"VESK_PORT", false, nullptr},
        {"GITHUB_API_KY", false, nullptr},                        // no VESK_ prefix: the shell's own
        {"HOME", false, nullptr},
        {"vesk_max_body_bytes", false, nullptr},
    };
    std::vector<std::string> environment;
    for (const auto& c : cases) environment.emplace_back(c.name);
    environment.emplace_back("VESK_MAX_SERVERBYTES");  // a name given twice is warned of once
    const auto warnings = setting_warnings(ConfigService(), environment);
    std::size_t expected = 0;
    for (const auto& c : cases) {
        const auto warning = warning_about(warnings, std::string(c.name) + " ");
        ASSERT_EQ(warning.has_value(), c.warned) << c.name;
        if (!c.warned) continue;
        ++expected;
        EXPECT_NE(warning->find("is set in the environment, but no setting has that name"), std::string::npos)
            << *warning;
        EXPECT_NE(warning->find("docs/SETTINGS.md"), std::string::npos) << *warning;
        if (c.nearest != nullptr) {
            EXPECT_NE(warning->find(std::string("did you mean ") + c.nearest + "?"), std::string::npos) << *warning;
        } else {
            EXPECT_EQ(warning->find("did you mean"), std::string::npos) << *warning;
        }
    }
    EXPECT_EQ(warnings.size(), expected);
}

TEST(SettingWarnings, TheFilesUnreadableLinesAndUnknownKeysAreNamedWithTheirLineNumbers) {
    const auto path = std::filesystem::temp_directory_path() / ("vesk-warnings-" + std::to_string(::getpid()) + ".env");
    std::ofstream(path) << "# a comment\n"                      // 1
                           "\n"                                 // 2
                           "VESK_MAX_SERVERBYTES=64MiB\n"       // 3: misspelt
                           "not a line\n"                       // 4: no =
                           "GITHUB_API_KEY=from-the-file\n"     // 5: a setting without the prefix
                           "export VESK_LOG_LEVEL=debug\n"      // 6
                           "=no-name\n"                         // 7: no key
                           "vesk_max_body_bytes=1MiB\n"         // 8: lower case
                           "VESK_HOST=0.0.0.0\n"                // 9: scripts/run's, no setting
                           "VESK_MAX_SERVERBYTES=1GiB\n"        // 10: warned of already
                           "GITHUB_CLIENT_SECRET: hunter2\n"    // 11: the wrong syntax for a secret
                           "MY SETTING=1\n"                     // 12: no name before =
                           "VESK_MAX_BODY_BYTES = 64MiB\n";     // 13
    const auto config = ConfigService::from_file(path.string());
    std::filesystem::remove(path);
    const std::string file = path.string();

    struct Case {
        int line;
        const char* says;
        const char* nearest;
    };
    const Case cases[] = {
        {3, ": no setting has the name VESK_MAX_SERVERBYTES, so the line is ignored", "VESK_MAX_SERVER_BYTES"},
        {4, " is no KEY=VALUE line, # comment or blank line, so it is ignored", nullptr},
        {7, " is no KEY=VALUE line, # comment or blank line, so it is ignored", nullptr},
        {8, ": no setting has the name vesk_max_body_bytes, so the line is ignored", "VESK_MAX_BODY_BYTES"},
        {9, ": no setting has the name VESK_HOST, so the line is ignored", nullptr},
        {11, " is no KEY=VALUE line, # comment or blank line, so it is ignored", nullptr},
        {12, " is no KEY=VALUE line, # comment or blank line, so it is ignored", nullptr},
    };
    const auto warnings = setting_warnings(config, {});
    ASSERT_EQ(warnings.size(), std::size(cases)) << testing::PrintToString(warnings);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const std::string& warning = warnings[i];
        EXPECT_EQ(warning.rfind(file + " line " + std::to_string(c.line) + c.says, 0), 0u) << warning;
        if (c.nearest != nullptr) {
            EXPECT_NE(warning.find(std::string("did you mean ") + c.nearest + "?"), std::string::npos) << warning;
        }
        EXPECT_EQ(warning.find("hunter2"), std::string::npos) << "a line's value is never repeated";
    }

    // A name the environment and the file both hold is warned of once, as the environment's.
    const auto both = setting_warnings(config, {"VESK_MAX_SERVERBYTES"});
    EXPECT_EQ(both.size(), warnings.size());
    EXPECT_NE(both.front().find("is set in the environment"), std::string::npos) << both.front();
}

TEST(SettingWarnings, TheNearestSettingIsAtMostTwoEditsOrAnEighthOfTheNameAway) {
    EXPECT_EQ(nearest_setting("VESK_MAX_SERVER_BYTES"), "VESK_MAX_SERVER_BYTES");
    EXPECT_EQ(nearest_setting("vesk_max_server_bytes"), "VESK_MAX_SERVER_BYTES");
    EXPECT_EQ(nearest_setting("VESK_MAX_SERVR_BYTS"), "VESK_MAX_SERVER_BYTES");  // two edits
    EXPECT_EQ(nearest_setting("VESK_MAX_SRVR_BYTS"), std::nullopt);             // three, in 18 letters
    // 36 letters: four edits still count.
    EXPECT_EQ(nearest_setting("VESK_HTP_NEXT_REQEST_WAT_MICROSECNDS"), "VESK_HTTP_NEXT_REQUEST_WAIT_MICROSECONDS");
    EXPECT_EQ(nearest_setting("XYZ"), std::nullopt);
}


// A line of any length is read in bounded time and memory: only settings of a plausible length
// are compared with a name, and a warning quotes its first 100 characters, never its value.
TEST(SettingWarnings, ANameOfAnyLengthIsQuotedShortAndComparedWithNoSetting) {
    const auto path =
        std::filesystem::temp_directory_path() / ("vesk-long-name-" + std::to_string(::getpid()) + ".env");
    const std::string name = "VESK_" + std::string(10 * 1024 * 1024, 'A');
    std::ofstream(path) << name << "=hunter2\n";
    const auto config = ConfigService::from_file(path.string());
    std::filesystem::remove(path);

    EXPECT_EQ(nearest_setting(name), std::nullopt);
    const auto warnings = setting_warnings(config, {name});
    ASSERT_EQ(warnings.size(), 1u);
    const std::string& warning = warnings.front();
    EXPECT_LT(warning.size(), 1000u) << warning.substr(0, 1000);
    EXPECT_EQ(warning.rfind(name.substr(0, 100) + " [cut] is set in the environment", 0), 0u) << warning;
    EXPECT_EQ(warning.find("hunter2"), std::string::npos);

    // Near the settings' own lengths the search still names the one meant.
    EXPECT_EQ(nearest_setting("VESK_MAX_SERVER_BYTE"), "VESK_MAX_SERVER_BYTES");
    const std::string long_typo = "VESK_HTTP_NEXT_REQUEST_WAIT_MICROSECONDSS";
    EXPECT_EQ(nearest_setting(long_typo), "VESK_HTTP_NEXT_REQUEST_WAIT_MICROSECONDS");
}

}  // namespace
