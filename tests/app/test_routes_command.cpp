// `vesk routes` prints the catalogue as JSON alone on standard output.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/program_run.hpp"
#include "vesk_core/helpers/json_types.hpp"

namespace {

using vesk_core::Json;

// The arguments reach a shell unquoted, so a caller quotes what the shell must not split or drop,
// as the '' of an empty --data-dir below.
vesk_test::ProgramRun run_vesk(const std::string& arguments) {
    return vesk_test::run_shell(std::string(VESK_BINARY) + " " + arguments + " 2>/dev/null");
}

// Keeps the object's own iteration order, and comparing vectors compares order too: the record
// check below holds only while Json iterates keys as they were written, not sorted.
std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
    return keys;
}

TEST(RoutesCommand, PrintsEveryRouteOfAPluginWithItsRecordInOrder) {
    const vesk_test::ProgramRun run = run_vesk("routes --plugin sql");
    ASSERT_EQ(run.status, 0);
    const Json catalogue = Json::parse(run.out);  // nothing but JSON on standard output
    ASSERT_EQ(keys_of(catalogue), std::vector<std::string>{"sql"});
    const Json& routes = catalogue["sql"];
    ASSERT_FALSE(routes.empty());
    // Without this flag the test would still pass if no route had a request body, leaving that
    // form of the record unchecked.
    bool saw_body = false;
    for (const auto& record : routes) {
        const bool has_body = record.contains("request_body");
        saw_body = saw_body || has_body;
        std::vector<std::string> expected{"method", "plugin_path", "path", "docstring", "parameters"};
        // Pushed before "response" because the position counts: a body stands between "parameters"
        // and "response".
        if (has_body) expected.push_back("request_body");
        expected.push_back("response");
        EXPECT_EQ(keys_of(record), expected) << record["path"];
        // Searching back from position 0 can match only at the start, so 0 means the path has this
        // prefix.
        EXPECT_EQ(record["path"].get<std::string>().rfind("/connectors/sql/", 0), 0u) << record["path"];
    }
    EXPECT_TRUE(saw_body);
}

TEST(RoutesCommand, TakesTheOptionsItsUsageNames) {
    // The usage line names --data-dir and --config, as for every command.
    const std::string config = "/tmp/vesk-routes-" + std::to_string(::getpid()) + ".env";
    ASSERT_EQ(vesk_test::run_shell("printf 'VESK_LOG_LEVEL=warning\\n' > " + config).status, 0);
    const vesk_test::ProgramRun run = run_vesk("routes --plugin sql --data-dir /nonexistent/vesk --config " + config);
    // Removed before the assertion, which returns from the test when it fails and would leave the
    // file behind.
    std::remove(config.c_str());
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(keys_of(Json::parse(run.out)), std::vector<std::string>{"sql"});
    EXPECT_NE(run_vesk("routes --data-dir ''").status, 0);
}

TEST(RoutesCommand, UnknownPluginsAndStrayArgumentsFail) {
    EXPECT_NE(run_vesk("routes --plugin no_such_plugin").status, 0);
    EXPECT_NE(run_vesk("routes extra").status, 0);
}

}  // namespace
