// The process's budget over every call at once: calls that would pass it wait, then are
// answered 503 with Retry-After while a small call still answers, and every road a call
// ends by (its answer, an exception, a caller who hung up, a stop) gives its bytes back.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app_fixture.hpp"
#include "support/child_processes.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_core/threading/call_budget.hpp"
#include "vesk_core/threading/server_budget.hpp"

namespace server_memory_test {

namespace th = vesk_core::threading;
using namespace std::chrono_literals;
using vesk_core::Json;
using vesk_core::http::Request;
using vesk_core::http::Response;

constexpr std::size_t kMiB = std::size_t{1} << 20;

class ServerMemory : public vesk_test::ServedApp {
protected:
    void SetUp() override {
        auto settings = small_settings();
        settings.threads = 16;
        server_ = std::make_shared<th::ServerBudget>(64 * kMiB, 300ms);
        settings.call_limits = th::CallLimits{100, 256 * kMiB, 256 * kMiB, server_};
        restart(settings);
        // Keeps {mib} MiB for the call and answers once the test lets it go.
        app().add_endpoint("GET", "/hold/{mib}", [this](Request& request) {
            th::keep_call_bytes(std::stoul(request.path_param("mib").value_or("0")) * kMiB, "Google Drive");
            ++holding_;
            release_.wait();
            return Response::json({{"held", true}});
        });
        app().add_endpoint("GET", "/small", [](Request&) {
            th::keep_call_bytes(64 * 1024, "GitHub");
            return Response::json({{"issues", 30}});
        });
        app().add_endpoint("GET", "/fails", [](Request&) -> Response {
            th::keep_call_bytes(40 * kMiB, "GitHub");
            throw std::runtime_error("the road broke");
        });
    }

    std::shared_ptr<th::ServerBudget> server_;
    std::atomic<int> holding_{0};
    std::promise<void> let_go_;
    std::shared_future<void> release_{let_go_.get_future().share()};
};

TEST_F(ServerMemory, CallsPastTheBudgetAre503WithRetryAfterWhileASmallCallAnswers) {
    std::vector<std::future<httplib::Result>> hostile;
    for (int i = 0; i < 2; ++i) {
        hostile.push_back(std::async(std::launch::async, [this] { return client().Get("/hold/27"); }));
    }
    ASSERT_TRUE(vesk_test::wait_until([&] { return holding_ == 2; }, 5s));
    // 54 of the 56 open MiB held: a third hostile call has no room, and is refused after the wait.
    const auto started = std::chrono::steady_clock::now();
    const auto refused = client().Get("/hold/3");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 503);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 290ms) << "it waited for room first";
    EXPECT_EQ(refused->get_header_value("Retry-After"), "1");
    EXPECT_EQ(Json::parse(refused->body)["detail"],
              "The server holds as much memory for the calls in flight as VESK_MAX_SERVER_BYTES allows (67108864 "
              "bytes); the call was stopped. Try again shortly.");
    // A small call still answers.
    for (int i = 0; i < 3; ++i) {
        const auto small = client().Get("/small");
        ASSERT_TRUE(small);
        EXPECT_EQ(small->status, 200);
    }
    let_go_.set_value();
    for (auto& call : hostile) {
        const auto answer = call.get();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 200);
    }
    EXPECT_TRUE(vesk_test::wait_until([&] { return server_->held() == 0; }, 5s)) << server_->held();
}

TEST_F(ServerMemory, ABodyTheProcessHasNoRoomForIsRefusedWhileItIsRead) {
    std::atomic<int> bodies_handled{0};
    app().add_endpoint("POST", "/upload", [&bodies_handled](Request& request) {
        ++bodies_handled;
        return Response::json({{"bytes", request.body().size()}});
    });
    const std::string body(4 * kMiB, 'x');
    const auto before = client().Post("/upload", body, "text/plain");
    ASSERT_TRUE(before);
    EXPECT_EQ(before->status, 200);
    EXPECT_TRUE(vesk_test::wait_until([&] { return server_->held() == 0; }, 5s)) << "a body read gives its bytes back";

    std::vector<std::future<httplib::Result>> hostile;
    for (int i = 0; i < 2; ++i) {
        hostile.push_back(std::async(std::launch::async, [this] { return client().Get("/hold/27"); }));
    }
    ASSERT_TRUE(vesk_test::wait_until([&] { return holding_ == 2; }, 5s));
    const auto refused = client().Post("/upload", body, "text/plain");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 503);
    EXPECT_EQ(refused->get_header_value("Retry-After"), "1");
    EXPECT_EQ(Json::parse(refused->body)["detail"],
              "The server holds as much memory for the calls in flight as VESK_MAX_SERVER_BYTES allows (67108864 "
              "bytes); the request was refused. Try again shortly.");
    EXPECT_EQ(bodies_handled, 1) << "no worker took the refused body";
    let_go_.set_value();
    for (auto& call : hostile) call.get();
    EXPECT_TRUE(vesk_test::wait_until([&] { return server_->held() == 0; }, 5s)) << server_->held();
}

// Past what one call may ever hold (the 56 open MiB of 64), no wait would help: the call
// and the body are refused at once, naming the setting to raise, without Retry-After.
TEST_F(ServerMemory, ACallOrBodyLargerThanOneCallMayEverHoldIsRefusedAtOnceWithoutRetryAfter) {
    auto hostile = std::async(std::launch::async, [this] { return client().Get("/hold/27"); });
    ASSERT_TRUE(vesk_test::wait_until([&] { return holding_ == 1; }, 5s));
    const auto started = std::chrono::steady_clock::now();
    const auto refused = client().Get("/hold/57");
    ASSERT_TRUE(refused);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 250ms) << "it did not wait for room";
    EXPECT_EQ(refused->status, 503);
    EXPECT_FALSE(refused->has_header("Retry-After"));
    EXPECT_EQ(Json::parse(refused->body)["detail"],
              "This call needs more memory than one call may hold of VESK_MAX_SERVER_BYTES (67108864 bytes, of which "
              "one call may hold 58720256); the call was stopped. Raise VESK_MAX_SERVER_BYTES to serve it.");
    let_go_.set_value();
    EXPECT_EQ(hostile.get()->status, 200);

    auto settings = small_settings();
    settings.max_body_bytes = 64 * kMiB;
    settings.call_limits = th::CallLimits{100, 256 * kMiB, 256 * kMiB, server_};
    restart(settings);
    app().add_endpoint("POST", "/upload", [](Request& request) { return Response::json({{"bytes", request.body().size()}}); });
    // Just past the 56 open MiB, so what is left unsent when the refusal comes fits the
    // socket's buffers and the client reads the answer.
    const auto body = client().Post("/upload", std::string(56 * kMiB + 256 * 1024, 'x'), "text/plain");
    ASSERT_TRUE(body);
    EXPECT_EQ(body->status, 503);
    EXPECT_FALSE(body->has_header("Retry-After"));
    const std::string detail = Json::parse(body->body)["detail"];
    EXPECT_EQ(detail.rfind("This call needs more memory than one call may hold of VESK_MAX_SERVER_BYTES (67108864 bytes", 0), 0u)
        << detail;
    EXPECT_NE(detail.find("the request was refused. Raise VESK_MAX_SERVER_BYTES to serve it."), std::string::npos) << detail;
    EXPECT_TRUE(vesk_test::wait_until([&] { return server_->held() == 0; }, 5s)) << server_->held();
}

TEST_F(ServerMemory, ACallThatFailsOrWhoseCallerHangsUpGivesItsBytesBack) {
    const auto failed = client().Get("/fails");
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->status, 500);
    EXPECT_TRUE(vesk_test::wait_until([&] { return server_->held() == 0; }, 5s)) << server_->held();

    // The caller goes before the answer: the call's bytes come back when its handler ends.
    {
        auto cli = client();
        cli.set_read_timeout(0, 200000);
        EXPECT_FALSE(cli.Get("/hold/30"));
    }
    ASSERT_TRUE(vesk_test::wait_until([&] { return holding_ == 1; }, 5s));
    EXPECT_EQ(server_->held(), 30 * kMiB);
    let_go_.set_value();
    EXPECT_TRUE(vesk_test::wait_until([&] { return server_->held() == 0; }, 5s)) << server_->held();
}

TEST_F(ServerMemory, AStopWhileCallsHoldBytesLeavesNothingHeld) {
    auto call = std::async(std::launch::async, [this] { return client().Get("/hold/30"); });
    ASSERT_TRUE(vesk_test::wait_until([&] { return holding_ == 1; }, 5s));
    auto stopping = std::async(std::launch::async, [this] { app().stop(); });
    std::this_thread::sleep_for(100ms);
    let_go_.set_value();
    stopping.get();
    call.get();
    EXPECT_EQ(server_->held(), 0u);
}

}  // namespace server_memory_test
