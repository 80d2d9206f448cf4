// `vesk serve` as an operator runs it: it starts, answers, and stops cleanly on SIGTERM.
#include <gtest/gtest.h>
#include <httplib.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "fakes/callback_receiver.hpp"

namespace {

using namespace std::chrono_literals;

class ServeCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // This executable holds only these tests: the child gets a small pool and the
        // SQLite store in its own folder, whatever the caller's environment says.
        ::setenv("VESK_HTTP_THREADS", "8", 1);
        for (const char* name : {"VESK_DATABASE_URL", "VESK_REDIS_URL", "VESK_SECRET_KEY"}) ::unsetenv(name);
        dir_ = std::filesystem::temp_directory_path() / ("vesk_serve_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        std::filesystem::remove_all(dir_);
    }

    // Starts `vesk serve` on a free port with its log in a file; returns the port it
    // reports, or 0.
    int start() {
        const std::string log = (dir_ / "serve.log").string();
        const std::string data = (dir_ / "var").string();
        pid_ = ::fork();
        if (pid_ == 0) {
            const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(fd, STDERR_FILENO);
            ::dup2(fd, STDOUT_FILENO);
            ::execl(VESK_BINARY, VESK_BINARY, "serve", "--host", "127.0.0.1", "--port", "0", "--data-dir",
                    data.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        const std::string listening = "http://127.0.0.1:";
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < deadline) {
            std::ifstream in(log);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // std::regex is avoided: g++ 12 warns inside it at -O2.
            if (const auto at = text.find(listening); at != std::string::npos) {
                const auto digits = at + listening.size();
                auto end = digits;
                while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
                // Only a whole line counts: the log may be read half written.
                if (end > digits && end < text.size()) return std::stoi(text.substr(digits, end - digits));
            }
            std::this_thread::sleep_for(50ms);
        }
        return 0;
    }

    // Waits for the child to exit; its exit code, or -1 on timeout or signal death.
    int wait_exit(std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(20ms);
        }
        return -1;
    }

    std::filesystem::path dir_;
    pid_t pid_ = -1;
};

TEST_F(ServeCommand, AnswersThenStopsOnSigterm) {
    const int port = start();
    ASSERT_GT(port, 0) << "vesk serve did not report where it listens";

    httplib::Client client("127.0.0.1", port);
    auto res = client.Get("/no/such/route");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
    EXPECT_EQ(res->body, R"({"detail":"Not Found"})");

    ASSERT_EQ(::kill(pid_, SIGTERM), 0);
    EXPECT_EQ(wait_exit(20s), 0);
}

// A handler waiting on an outside service that never answers (the code interpreter's
// sandbox service, here a receiver that holds its answers) does not hold the stop up.
TEST_F(ServeCommand, StopsWithinTenSecondsOfSigtermWhileAHandlerWaitsOnTheOutside) {
    vesk_test::CallbackReceiver sandbox_service;
    sandbox_service.hold("/v2/sandboxes");
    ::setenv("VESK_WHITELISTED_KEYS", "serve-test-master-key", 1);
    ::setenv("CODE_INTERPRETER_MASTER_KEY", "e2b-test-key", 1);
    ::setenv("E2B_API_URL", sandbox_service.url("").c_str(), 1);
    const int port = start();
    for (const char* name : {"VESK_WHITELISTED_KEYS", "CODE_INTERPRETER_MASTER_KEY", "E2B_API_URL"}) ::unsetenv(name);
    ASSERT_GT(port, 0) << "vesk serve did not report where it listens";

    std::thread caller([port] {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(30, 0);
        client.Post("/connectors/code_interpreter/execute_code", {{"X-Api-Key", "serve-test-master-key"}},
                    R"json({"code": "print(1)"})json", "application/json");
    });
    const bool waiting = sandbox_service.wait_for(1, 30s, "/v2/sandboxes");
    const auto signalled = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(pid_, SIGTERM), 0);
    const int status = wait_exit(20s);
    const auto took = std::chrono::steady_clock::now() - signalled;
    caller.join();
    ASSERT_TRUE(waiting) << "the handler never called the sandbox service";
    EXPECT_EQ(status, 0);
    EXPECT_LT(took, 10s);
}

TEST_F(ServeCommand, BadOptionsAreUsageErrors) {
    pid_ = ::fork();
    if (pid_ == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDERR_FILENO);
        ::execl(VESK_BINARY, VESK_BINARY, "serve", "--port", "99999", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    EXPECT_EQ(wait_exit(20s), 2);
}

}  // namespace
