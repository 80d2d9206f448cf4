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
