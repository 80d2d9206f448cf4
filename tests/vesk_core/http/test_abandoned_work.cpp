// Work nobody will take the result of: a handler whose caller has gone, and what still
// runs when the server stops. Its outside calls are refused (one in progress is cut), so
// it ends however long the outside service would keep it waiting.
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "app_fixture.hpp"
#include "fakes/callback_receiver.hpp"
#include "support/raw_connection.hpp"
#include "vesk_core/http/stop_grace.hpp"
#include "vesk_core/http_client/http_client.hpp"
#include "vesk_core/http_client/http_stream.hpp"

namespace abandoned_work_test {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using vesk_core::http::Request;
using vesk_core::http::Response;
using vesk_test::RawConnection;
namespace hc = vesk_core::http_client;

// What an outside call of a handler ended with, and when.
class CallRecord {
public:
    void ended(std::string text) {
        std::lock_guard lock(mutex_);
        text_ = std::move(text);
        at_ = Clock::now();
        done_.set_value();
    }
    // The call's text once it ended within `limit`, and how long after `since`.
    std::pair<std::string, Clock::duration> wait(Clock::time_point since, std::chrono::seconds limit) {
        if (future_.wait_for(limit) != std::future_status::ready) return {"(still running)", limit};
        std::lock_guard lock(mutex_);
        return {text_, at_ - since};
    }

private:
    std::mutex mutex_;
    std::promise<void> done_;
    std::future<void> future_ = done_.get_future();
    std::string text_;
    Clock::time_point at_;
};

std::string outcome_of(const std::function<void()>& call) {
    try {
        call();
        return "answered";
    } catch (const hc::HttpClientError& error) {
        return error.what();
    }
}

class AbandonedWorkTest : public vesk_test::ServedApp {
protected:
    void SetUp() override {
        ServedApp::SetUp();
        receiver_.hold("/held");
        // An outside call the outside service never answers (its own time-out far off).
        app().add_endpoint("POST", "/call", [this](Request&) {
            call_.ended(outcome_of([this] { hc::send(held_call()); }));
            return Response::plain("done");
        });
        app().add_endpoint("POST", "/stream", [this](Request&) {
            call_.ended(outcome_of([this] { hc::open_stream(held_call()); }));
            return Response::plain("done");
        });
        // Works a while first; its caller leaves meanwhile, so its outside call is never made.
        app().add_endpoint("POST", "/work-then-call", [this](Request&) {
            std::this_thread::sleep_for(1500ms);
            call_.ended(outcome_of([this] { hc::send(held_call("/never")); }));
            return Response::plain("done");
        });
        app().add_endpoint("POST", "/call-later", [this](Request& request) {
            request.background_tasks().add_task([this] { call_.ended(outcome_of([this] { hc::send(held_call()); })); });
            return Response::plain("accepted");
        });
    }

    hc::HttpRequest held_call(const std::string& path = "/held") const {
        hc::HttpRequest request;
        request.method = "POST";
        request.url = receiver_.url(path);
        request.body = "{}";
        request.timeout = 60s;
        return request;
    }

    static std::string post(const std::string& path) {
        return "POST " + path + " HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n";
    }

    vesk_test::CallbackReceiver receiver_;
    CallRecord call_;
};

TEST_F(AbandonedWorkTest, AHandlerWhoseCallerLeftStopsAtItsOutsideCall) {
    {
        RawConnection caller(port_);
        ASSERT_TRUE(caller.send(post("/call")));
        ASSERT_TRUE(receiver_.wait_for(1, 5s, "/held"));
    }  // the caller hangs up while the outside service keeps the call waiting
    const auto [text, after] = call_.wait(Clock::now(), 10s);
    EXPECT_EQ(text, "Outside call abandoned: the caller has gone.");
    EXPECT_LT(after, 3s);
    // The server serves on.
    RawConnection next(port_);
    ASSERT_TRUE(next.send("GET /missing HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    EXPECT_EQ(vesk_test::status_codes(next.read_until_closed()), std::vector<int>{404});
}

TEST_F(AbandonedWorkTest, AStreamWhoseCallerLeftStopsWaitingForItsHead) {
    {
        RawConnection caller(port_);
        ASSERT_TRUE(caller.send(post("/stream")));
        ASSERT_TRUE(receiver_.wait_for(1, 5s, "/held"));
    }
    const auto [text, after] = call_.wait(Clock::now(), 10s);
    EXPECT_EQ(text, "Outside call abandoned: the caller has gone.");
    EXPECT_LT(after, 3s);
}

TEST_F(AbandonedWorkTest, AHandlerWhoseCallerLeftMakesNoFurtherOutsideCall) {
    {
        RawConnection caller(port_);
        ASSERT_TRUE(caller.send(post("/work-then-call")));
        std::this_thread::sleep_for(200ms);
    }
    const auto [text, after] = call_.wait(Clock::now(), 10s);
    EXPECT_EQ(text, "Outside call abandoned: the caller has gone.");
    EXPECT_TRUE(receiver_.received("/never").empty());
}

TEST_F(AbandonedWorkTest, AStopAbandonsHandlersStillInOutsideCallsAfterItsGrace) {
    RawConnection caller(port_);
    ASSERT_TRUE(caller.send(post("/call")));
    ASSERT_TRUE(receiver_.wait_for(1, 5s, "/held"));
    const auto stop_began = Clock::now();
    std::thread stopper([this] { app().stop(); });
    const auto [text, after] = call_.wait(stop_began, vesk_core::http::kStopGrace + 10s);
    EXPECT_EQ(text, "Outside call abandoned: the server is stopping.");
    EXPECT_GE(after, vesk_core::http::kStopGrace);
    EXPECT_LT(after, vesk_core::http::kStopGrace + 3s);
    // The caller still there gets the handler's answer, and the stop ends soon after.
    EXPECT_EQ(vesk_test::status_codes(caller.read_until_closed(5s)), std::vector<int>{200});
    stopper.join();
    EXPECT_LT(Clock::now() - stop_began, vesk_core::http::kStopGrace + 4s);
}

TEST_F(AbandonedWorkTest, BackgroundWorkInAnOutsideCallEndsByTheStopsGrace) {
    RawConnection caller(port_);
    ASSERT_TRUE(caller.send(post("/call-later")));
    ASSERT_TRUE(receiver_.wait_for(1, 5s, "/held"));
    const auto stop_began = Clock::now();
    app_.reset();  // stops serving, then waits for background work
    const auto took = Clock::now() - stop_began;
    EXPECT_LT(took, vesk_core::http::kStopGrace + 3s);
    EXPECT_EQ(call_.wait(stop_began, 1s).first, "Outside call abandoned: the server is stopping.");
}

}  // namespace abandoned_work_test
