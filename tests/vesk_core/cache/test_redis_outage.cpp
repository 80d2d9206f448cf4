/*
 * Kills and restarts a redis-server under a live cache, to see calls fail with 503 while it is
 * down and work once it is back. One cache object is kept through both restarts, so its pool has
 * to cope with connections the server's death has broken. Starting does not wait for readiness, so
 * a ping loop follows before the cache is used.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "support/free_port.hpp"
#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/exception.hpp"
#include "support/temp_dir.hpp"

namespace vesk_core::cache {
namespace {

using vesk_test::unused_loopback_port;

// A redis-server of this test's own on a loopback port, stopped by its pid.
class OwnRedis {
public:
    OwnRedis(int port, const std::string& dir) : port_(port), dir_(dir) { start(); }
    ~OwnRedis() { stop(); }

    void start() {
        // The child becomes redis-server. If that fails, _exit ends it at once, without running
        // the test program's exit handlers a second time.
        pid_ = ::fork();
        if (pid_ == 0) {
            const std::string port = std::to_string(port_);
            ::execlp("redis-server", "redis-server", "--port", port.c_str(), "--bind", "127.0.0.1", "--save", "",
                     "--appendonly", "no", "--dir", dir_.c_str(), "--loglevel", "warning", static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    void stop() {
        // The check matters: after a failed fork pid_ is -1, and kill with -1 signals every
        // process the user may signal. Waiting for the child ensures it is gone before start()
        // binds the same port again.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            // Makes a second stop, such as the destructor's, do nothing.
            pid_ = -1;
        }
    }

private:
    int port_;
    std::string dir_;
    pid_t pid_ = -1;
};

// Pings up to 100 times with 50 ms between, so it gives up after 5 s plus the time the pings take.
bool wait_until_up(CacheService& cache) {
    for (int i = 0; i < 100; ++i) {
        try {
            cache.ping();
            return true;
        } catch (const VeskException&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    return false;
}

TEST(RedisOutage, FailsWith503WhileDownAndRecoversWhenBack) {
    if (std::system("command -v redis-server >/dev/null 2>&1") != 0) GTEST_SKIP() << "no redis-server";
    vesk_test::TempDir dir;
    const int port = unused_loopback_port();
    OwnRedis server(port, dir.str());
    const auto cache = CacheService::redis("redis://127.0.0.1:" + std::to_string(port) + "/0");
    ASSERT_TRUE(wait_until_up(*cache));
    cache->set("k", "v");
    EXPECT_EQ(cache->get("k"), "v");

    server.stop();
    for (const auto& call : std::vector<std::function<void()>>{[&] { cache->get("k"); }, [&] { cache->set("k", "w"); },
                                                               [&] { cache->take("k"); },
                                                               [&] { cache->append_unique("l", {"a"}); }}) {
        try {
            call();
            ADD_FAILURE() << "no error while the server is down";
        } catch (const VeskException& error) {
            EXPECT_EQ(error.status_code(), 503);
            EXPECT_EQ(error.message(), "Cache unavailable");
        }
    }

    server.start();
    ASSERT_TRUE(wait_until_up(*cache));
    cache->set("k", "back");
    EXPECT_EQ(cache->take("k"), "back");

    // A restart between two calls leaves a stale pooled connection; the call after it
    // still succeeds.
    server.stop();
    server.start();
    // A second cache does the waiting. Pinging through `cache` would let the ping meet the stale
    // connection instead of the set below.
    const auto probe = CacheService::redis("redis://127.0.0.1:" + std::to_string(port) + "/0");
    ASSERT_TRUE(wait_until_up(*probe));
    cache->set("k", "again");
    EXPECT_EQ(cache->get("k"), "again");
}

}  // namespace
}  // namespace vesk_core::cache
