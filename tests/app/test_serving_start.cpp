// What `vesk serve` and `vesk worker` both set up for their lives, as an operator starts them.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_processes.hpp"
#include "support/services_env.hpp"
#include "support/temp_dir.hpp"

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

}  // namespace
