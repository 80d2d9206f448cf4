// The server scripts/run starts, as its last step (scripts/run-serve) starts it on a built tree:
// it serves, the first steps are printed once it answers, and it is left with no zombie child.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "docs/read_text.hpp"
#include "support/child_processes.hpp"
#include "support/free_port.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;

using vesk_test::read_text;

TEST(RunScript, TheServerItStartsServesPrintsTheFirstStepsAndKeepsNoZombieChild) {
    const vesk_test::TempDir dir;
    const std::string log = (dir.path() / "run.log").string();
    const std::string port = std::to_string(vesk_test::unused_loopback_port());
    vesk_test::ChildProcess server(std::string(VESK_SOURCE_DIR) + "/scripts/run-serve",
                                   {VESK_BINARY, "127.0.0.1", port, (dir.path() / "var").string()},
                                   {{"VESK_HTTP_THREADS", "8"}, {"VESK_DATABASE_URL", ""}, {"VESK_REDIS_URL", ""}}, log);
    const auto printed = [&] { return read_text(log).find("Ctrl-C stops the server.") != std::string::npos; };
    ASSERT_TRUE(vesk_test::wait_until(printed, 60s)) << read_text(log);
    EXPECT_NE(read_text(log).find("vesk answers on http://127.0.0.1:" + port), std::string::npos) << read_text(log);
    // The script's process is the server now (it replaced the shell).
    EXPECT_EQ(read_text("/proc/" + std::to_string(server.pid()) + "/comm"), "vesk\n");

    // The watcher that printed the steps ends right after them; a second is plenty for its
    // end to show as a zombie, were it the server's child.
    const auto until = std::chrono::steady_clock::now() + 1s;
    while (std::chrono::steady_clock::now() < until) {
        const auto zombies = vesk_test::zombie_children(server.pid());
        ASSERT_TRUE(zombies.empty()) << "the server keeps a zombie child: " << zombies.front();
        std::this_thread::sleep_for(100ms);
    }
    server.kill(SIGTERM);
    EXPECT_EQ(server.wait(20s), 0) << read_text(log);
}

}  // namespace
