// `vesk routes` prints the catalogue as JSON alone on standard output.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"

namespace {

using vesk_core::Json;

struct CommandRun {
    int exit_code = -1;
    std::string out;
};

CommandRun run_vesk(const std::string& arguments) {
    const std::string command = std::string(VESK_BINARY) + " " + arguments + " 2>/dev/null";
    CommandRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) run.out.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
    return keys;
}

TEST(RoutesCommand, PrintsEveryRouteOfAPluginWithItsRecordInOrder) {
    const CommandRun run = run_vesk("routes --plugin sql");
    ASSERT_EQ(run.exit_code, 0);
    const Json catalogue = Json::parse(run.out);  // nothing but JSON on standard output
    ASSERT_EQ(keys_of(catalogue), std::vector<std::string>{"sql"});
    const Json& routes = catalogue["sql"];
    ASSERT_FALSE(routes.empty());
    bool saw_body = false;
    for (const auto& record : routes) {
        const bool has_body = record.contains("request_body");
        saw_body = saw_body || has_body;
        std::vector<std::string> expected{"method", "plugin_path", "path", "docstring", "parameters"};
        if (has_body) expected.push_back("request_body");
        expected.push_back("response");
        EXPECT_EQ(keys_of(record), expected) << record["path"];
        EXPECT_EQ(record["path"].get<std::string>().rfind("/connectors/sql/", 0), 0u) << record["path"];
    }
    EXPECT_TRUE(saw_body);
}

TEST(RoutesCommand, UnknownPluginsAndStrayArgumentsFail) {
    EXPECT_NE(run_vesk("routes --plugin no_such_plugin").exit_code, 0);
    EXPECT_NE(run_vesk("routes extra").exit_code, 0);
}

}  // namespace
