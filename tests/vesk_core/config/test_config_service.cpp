/*
 * Checks where a setting's value comes from (the environment, a KEY=VALUE file or an override) and
 * how it is read as text, int or bool.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "vesk_core/config/config_service.hpp"

using vesk_core::ConfigService;

namespace {

// The process id in the name keeps test processes that run at once apart, but a second call in one
// process overwrites the first file. The temporary stream closes at the end of its statement, so
// the text is written before the path is returned. The caller removes the file.
std::string write_file(const std::string& text) {
    const auto path = std::filesystem::temp_directory_path() / ("vesk-config-" + std::to_string(::getpid()) + ".env");
    std::ofstream(path) << text;
    return path.string();
}

}  // namespace

TEST(ConfigService, EnvironmentWinsOverFileAndFileFormsAreRead) {
    // Covers the accepted forms: an export prefix, blanks around name and value, and quotes, which
    // are stripped. Only the first = splits a line, so the quoted value keeps its own. The last
    // line has none and is passed over without an error.
    const auto path = write_file(
        "# comment\n"
        "VESK_T_PLAIN=plain\n"
        "export VESK_T_EXPORTED = spaced \n"
        "VESK_T_QUOTED=\"with = sign\"\n"
        "VESK_T_SHADOWED=from-file\n"
        "not a setting\n");
    ::setenv("VESK_T_SHADOWED", "from-env", 1);
    const auto config = ConfigService::from_file(path);
    EXPECT_EQ(config.get_string("VESK_T_PLAIN"), "plain");
    EXPECT_EQ(config.get_string("VESK_T_EXPORTED"), "spaced");
    EXPECT_EQ(config.get_string("VESK_T_QUOTED"), "with = sign");
    EXPECT_EQ(config.get_string("VESK_T_SHADOWED"), "from-env");
    EXPECT_EQ(config.get_string("VESK_T_MISSING"), std::nullopt);
    EXPECT_EQ(config.get_string("VESK_T_MISSING", "fallback"), "fallback");
    ::unsetenv("VESK_T_SHADOWED");
    std::filesystem::remove(path);
}

TEST(ConfigService, TypedSettingsRejectGarbage) {
    ConfigService config;
    config.set_override("VESK_T_INT", "42");
    config.set_override("VESK_T_BAD_INT", "42x");
    config.set_override("VESK_T_BOOL", "Yes");
    config.set_override("VESK_T_BAD_BOOL", "maybe");
    EXPECT_EQ(config.get_int("VESK_T_INT", 1), 42);
    EXPECT_EQ(config.get_int("VESK_T_UNSET", 7), 7);
    // A value that is set but malformed throws and does not fall back to the default; "42x" is not
    // cut down to 42.
    EXPECT_THROW(config.get_int("VESK_T_BAD_INT", 1), std::runtime_error);
    EXPECT_TRUE(config.get_bool("VESK_T_BOOL", false));
    EXPECT_THROW(config.get_bool("VESK_T_BAD_BOOL", false), std::runtime_error);
}

TEST(ConfigService, MissingFileIsAClearError) {
    try {
        ConfigService::from_file("/nonexistent/vesk.env");
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("/nonexistent/vesk.env"), std::string::npos);
    }
}
