/*
 * Checks that the worker probe answers true only when some worker replies, and false, without
 * throwing or hanging, in the other cases. A scripted engine stands in for the broker to return
 * replies or throw, and a silent loopback socket stands in for a broker that accepts connections
 * at the kernel's level but says nothing. The probe is called both with an application passed in
 * and without one, where it depends on state shared by the whole process.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <stdexcept>

#include <gtest/gtest.h>

#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_core/tasks/make_task_app.hpp"
#include "vesk_core/tasks/task_app.hpp"
#include "vesk_server_plugins/background_task/utils.hpp"

namespace {

using vesk_core::Json;
using vesk_server_plugins::background_task::is_worker_available;

// Only ping matters to these tests. It ignores the timeout and runs the given function, so
// whatever that function throws comes straight out of the engine.
class ScriptedEngine : public vesk_core::tasks::TaskEngine {
public:
    explicit ScriptedEngine(std::function<std::vector<Json>()> ping) : ping_(std::move(ping)) {}
    void send(const vesk_core::tasks::TaskMessage&) override {}
    void start_chord(const vesk_core::tasks::ChordPlan&) override {}
    std::vector<Json> ping(std::chrono::milliseconds) override { return ping_(); }
    std::optional<vesk_core::tasks::TaskResult> result(const std::string&) override { return std::nullopt; }
    std::string describe() const override { return "scripted"; }

private:
    std::function<std::vector<Json>()> ping_;
};

// Builds the application around the given engine directly, without make_task_app, which the test
// of the current application relies on being the step that sets one up.
std::shared_ptr<vesk_core::tasks::TaskApp> app_with(std::unique_ptr<vesk_core::tasks::TaskEngine> engine) {
    return std::make_shared<vesk_core::tasks::TaskApp>(std::make_shared<vesk_core::ConfigService>(),
                                                       vesk_core::cache::CacheService::in_memory(), std::move(engine));
}

TEST(WorkerCheck, TrueOnlyWhenAWorkerAnswers) {
    struct Case {
        const char* name;
        std::function<std::vector<Json>()> ping;
        bool available;
    };
    // One reply would be enough, and two are no different. The last case throws an int, which a
    // handler for std::exception alone would let through to the caller.
    const Case cases[] = {
        {"two workers", [] { return std::vector<Json>{Json{{"worker", "a"}}, Json{{"worker", "b"}}}; }, true},
        {"no reply", [] { return std::vector<Json>{}; }, false},
        {"broker down", []() -> std::vector<Json> { throw std::runtime_error("connection refused"); }, false},
        {"not even std::exception", []() -> std::vector<Json> { throw 42; }, false},
    };
    for (const auto& c : cases) {
        auto app = app_with(std::make_unique<ScriptedEngine>(c.ping));
        EXPECT_EQ(is_worker_available(*app), c.available) << c.name;
    }
}

// The order matters: the first check needs a process in which no application has been set up, so a
// test that calls make_task_app and runs earlier could upset it.
TEST(WorkerCheck, UsesTheCurrentApplicationAndIsFalseWithoutOne) {
    EXPECT_FALSE(is_worker_available());  // no application set up in this process yet
    // Held in a variable so that the application is still alive during the second check.
    auto app = vesk_core::tasks::make_task_app(std::make_shared<vesk_core::ConfigService>(),
                                               vesk_core::cache::CacheService::in_memory());
    EXPECT_FALSE(is_worker_available());  // the in-process engine has no workers
}

// A loopback listener that never accepts nor answers: a broker that hangs.
class SilentListener {
public:
    // The port is left at zero, so the kernel picks a free one and parallel runs do not collide;
    // getsockname then reads back which it was.
    SilentListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Listening is enough for the kernel to complete a client's connection, up to the backlog.
        // The client therefore connects and then waits for a reply that never comes, which is a
        // different case from a refused connection.
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 16) != 0) {
            throw std::runtime_error("cannot listen on loopback");
        }
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~SilentListener() { ::close(fd_); }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

TEST(WorkerCheck, AHangingBrokerDoesNotHoldTheCallerPastTheBound) {
    // Declared first and so closed last, after the application that connects to it is gone.
    SilentListener broker;
    auto config = std::make_shared<vesk_core::ConfigService>();
    config->set_override("VESK_REDIS_URL", "redis://127.0.0.1:" + std::to_string(broker.port()));
    auto app = app_with(vesk_core::tasks::make_engine(vesk_core::tasks::TaskSettings::from_config(*config)));
    // The steady clock is not moved by changes to the system time, so the measured span can be
    // relied on.
    const auto started = std::chrono::steady_clock::now();
    // The bound is 300 ms and the check below allows 5 s, which leaves a slow machine plenty of
    // room.
    EXPECT_FALSE(is_worker_available(*app, std::chrono::milliseconds(300)));
    // A hang guard, not a speed figure: without the bound this would wait forever.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

}  // namespace
