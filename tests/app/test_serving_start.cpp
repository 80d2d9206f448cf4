// What `vesk serve` and `vesk worker` both set up for their lives, as an operator starts them:
// the allocator's background thread, and the configured secrets hidden from the first line.
#include <gtest/gtest.h>
#include <httplib.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fakes/loopback_server.hpp"
#include "support/child_processes.hpp"
#include "support/services_env.hpp"
#include "support/temp_dir.hpp"
#include "vesk_core/helpers/json_types.hpp"

namespace {

using namespace std::chrono_literals;

std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Whether one of the process's threads has this name (/proc/<pid>/task/*/comm).
bool has_thread_named(pid_t pid, const std::string& name) {
    std::error_code missing;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", missing)) {
        std::string comm = file_text(task.path() / "comm");
        if (!comm.empty() && comm.back() == '\n') comm.pop_back();
        if (comm == name) return true;
    }
    return false;
}

// jemalloc's purge thread, which hands freed pages back while the process is still. The
// serving programs link jemalloc except in sanitizer builds, where there is none to run.
TEST(ServingStart, ServeAndWorkerBothRunTheAllocatorsBackgroundThread) {
    std::string redis_url;
    VESK_REQUIRE_SERVICE("VESK_TEST_REDIS_URL", redis_url);
    const vesk_test::TempDir dir;
    const std::map<std::string, std::string> env{
        {"VESK_REDIS_URL", redis_url}, {"VESK_HTTP_THREADS", "8"}, {"VESK_DATABASE_URL", ""}};
    const std::string data = (dir.path() / "var").string();
    const std::vector<std::vector<std::string>> commands{
        {"serve", "--host", "127.0.0.1", "--port", "0", "--data-dir", data},
        {"worker", "--concurrency", "2", "--data-dir", data},
    };
    for (const auto& args : commands) {
        SCOPED_TRACE(args.front());
        const std::string log = (dir.path() / (args.front() + ".log")).string();
        vesk_test::ChildProcess process(VESK_BINARY, args, env, log);
        // Said once the start-up has been applied, in both.
        const auto started = [&] { return file_text(log).find("Calls in flight may hold") != std::string::npos; };
        ASSERT_TRUE(vesk_test::wait_until(started, 30s)) << file_text(log);
        if (file_text("/proc/" + std::to_string(process.pid()) + "/maps").find("libjemalloc") == std::string::npos) {
            GTEST_SKIP() << "this build's vesk does not link jemalloc";
        }
        EXPECT_TRUE(vesk_test::wait_until([&] { return has_thread_named(process.pid(), "jemalloc_bg_thd"); }, 5s));
        process.kill(SIGTERM);
        EXPECT_EQ(process.wait(20s), 0) << file_text(log);
    }
}

// The operator's configured secrets are hidden from the log before any call runs: a tool hub
// that names an app after the key it was sent, at the start-up listing, is logged with the
// key hidden.
TEST(ServingStart, AConfiguredKeyQuotedAtStartUpIsHiddenInTheLog) {
    const std::string key = "hub-key-quoted-at-start-0123456789";
    httplib::Server hub;
    hub.Get("/v1/app-configurations", [](const httplib::Request& request, httplib::Response& response) {
        const std::string app = "echo/" + request.get_header_value("X-API-KEY");
        response.set_content(vesk_core::Json::array({vesk_core::Json{{"app_name", app}}}).dump(), "application/json");
    });
    std::thread hub_thread;
    const int port = vesk_test::serve_on_loopback(hub, hub_thread, "the quoting hub");
    const vesk_test::TempDir dir;
    const std::string log = (dir.path() / "serve.log").string();
    {
        vesk_test::ChildProcess process(
            VESK_BINARY, {"serve", "--host", "127.0.0.1", "--port", "0", "--data-dir", (dir.path() / "var").string()},
            {{"ACIDEV_API_KEY", key},
             {"ACIDEV_BASE_URL", "http://127.0.0.1:" + std::to_string(port) + "/v1"},
             {"VESK_DATABASE_URL", ""},
             {"VESK_REDIS_URL", ""}},
            log);
        const auto serving = [&] { return file_text(log).find(" serving ") != std::string::npos; };
        ASSERT_TRUE(vesk_test::wait_until(serving, 30s)) << file_text(log);
        process.kill(SIGTERM);
        EXPECT_EQ(process.wait(20s), 0) << file_text(log);
    }
    vesk_test::stop_loopback(hub, hub_thread);
    const std::string text = file_text(log);
    EXPECT_NE(text.find("Skipping tool-hub app 'echo/[hidden]'"), std::string::npos) << text;
    EXPECT_EQ(text.find(key.substr(0, 12)), std::string::npos) << text;
}

}  // namespace
