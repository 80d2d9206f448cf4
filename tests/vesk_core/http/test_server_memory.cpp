// The process's budget over every call at once: calls that would pass it wait, then are
// answered 503 with Retry-After while a small call still answers, and every road a call
// ends by (its answer, an exception, a caller who hung up, a stop) gives its bytes back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app_fixture.hpp"
#include "support/raw_connection.hpp"
#include "support/child_processes.hpp"
#include "support/heap_in_use.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_core/http/error_responses.hpp"
#include "vesk_core/http/json_body.hpp"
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
              "bytes), so the call was stopped; try again in 1 s.");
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
              "bytes), so the request was refused; try again in 1 s.");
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
              "one call may hold 58720256, and this call would hold at least 59768832); the call was stopped. Raise "
              "VESK_MAX_SERVER_BYTES to serve it.");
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

// A body waiting for 100 Continue whose declared length can never be held is refused from
// its head, before the caller sends it; the body limit's own 413 comes first, and a body
// that fits is let on.
TEST_F(ServerMemory, ABodyDeclaringMoreThanOneCallMayHoldIsRefusedBefore100Continue) {
    auto settings = small_settings();
    settings.max_body_bytes = 64 * kMiB;
    settings.call_limits = th::CallLimits{100, 256 * kMiB, 256 * kMiB, server_};
    restart(settings);
    std::atomic<int> handled{0};
    app().add_endpoint("POST", "/upload", [&handled](Request& request) {
        ++handled;
        return Response::json({{"bytes", request.body().size()}});
    });
    const auto head = [](std::size_t length) {
        return "POST /upload HTTP/1.1\r\nHost: t\r\nExpect: 100-continue\r\nContent-Length: " + std::to_string(length) +
               "\r\n\r\n";
    };
    struct Case {
        const char* what;
        std::size_t length;
        int status;
        std::string detail;
    };
    const Case cases[] = {
        {"past the body limit", 65 * kMiB, 413,
         "Request body is larger than VESK_MAX_BODY_BYTES allows (67108864 bytes); send a smaller body, or raise "
         "VESK_MAX_BODY_BYTES."},
        {"past what one call may hold", 60 * kMiB, 503,
         "This call needs more memory than one call may hold of VESK_MAX_SERVER_BYTES (67108864 bytes, of which one "
         "call may hold 58720256, and this call would hold at least 62914560); the request was refused. Raise "
         "VESK_MAX_SERVER_BYTES to serve it."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vesk_test::RawConnection connection(port_);
        const auto started = std::chrono::steady_clock::now();
        ASSERT_TRUE(connection.send(head(c.length)));
        const std::string answer = connection.read_until_closed(5s);
        EXPECT_LT(std::chrono::steady_clock::now() - started, 2s) << "refused at once";
        EXPECT_EQ(answer.rfind("HTTP/1.1 " + std::to_string(c.status) + " ", 0), 0u) << answer.substr(0, 300);
        EXPECT_EQ(answer.find("100 Continue"), std::string::npos);
        EXPECT_EQ(answer.find("Retry-After"), std::string::npos);
        const auto body_at = answer.find("\r\n\r\n");
        ASSERT_NE(body_at, std::string::npos) << answer;
        EXPECT_EQ(Json::parse(answer.substr(body_at + 4))["detail"], c.detail);
    }
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(server_->held(), 0u);

    vesk_test::RawConnection fits(port_);
    ASSERT_TRUE(fits.send(head(4 * kMiB)));
    const std::string go_on = fits.read_until("\r\n\r\n", 5s);
    EXPECT_EQ(go_on, "HTTP/1.1 100 Continue\r\n\r\n");
    ASSERT_TRUE(fits.send(std::string(4 * kMiB, 'x')));
    const std::string answer = fits.read_until("}", 5s);
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 ", 0), 0u) << answer.substr(0, 300);
    EXPECT_EQ(handled, 1);
}

// A body's room is made, and charged, as it arrives: its caller holds what it has sent (and
// at most half as much again), not the length it declared, and the buffer ends at the
// body's size, never past its charge nor at twice the body. Where other calls hold the room,
// a caller waiting for 100 Continue hears so before sending.
TEST_F(ServerMemory, ABodyIsChargedAsItArrivesAndItsBufferNeverPassesItsCharge) {
    auto settings = small_settings();
    settings.max_body_bytes = 64 * kMiB;
    settings.call_limits = th::CallLimits{100, 256 * kMiB, 256 * kMiB, server_};
    restart(settings);
    std::atomic<std::size_t> capacity{0};
    app().add_endpoint("POST", "/upload", [&capacity](Request& request) {
        capacity = request.body().capacity();
        return Response::json({{"bytes", request.body().size()}});
    });
    app().add_endpoint("GET", "/hold/{mib}", [this](Request& request) {
        th::keep_call_bytes(std::stoul(request.path_param("mib").value_or("0")) * kMiB, "Google Drive");
        ++holding_;
        release_.wait();
        return Response::json({{"held", true}});
    });
    constexpr std::size_t kBody = 40 * kMiB + 1;  // grown by doubling, its buffer would reach 64 MiB
    constexpr std::size_t kHalf = kBody / 2;
    const std::string head = "POST /upload HTTP/1.1\r\nHost: t\r\nExpect: 100-continue\r\nContent-Length: " +
                             std::to_string(kBody) + "\r\n\r\n";

    for (const bool asks_continue : {true, false}) {
        SCOPED_TRACE(asks_continue ? "with 100 Continue" : "sent at once");
        vesk_test::RawConnection connection(port_);
        if (asks_continue) {
            ASSERT_TRUE(connection.send(head));
            EXPECT_EQ(connection.read_until("\r\n\r\n", 5s), "HTTP/1.1 100 Continue\r\n\r\n");
            EXPECT_EQ(server_->held(), 0u) << "nothing is charged before the body comes";
            ASSERT_TRUE(connection.send(std::string(kHalf, 'x')));
        } else {
            std::string plain = head;
            plain.erase(plain.find("Expect: "), std::string("Expect: 100-continue\r\n").size());
            ASSERT_TRUE(connection.send(plain + std::string(kHalf, 'x')));
        }
        EXPECT_TRUE(vesk_test::wait_until([&] { return server_->held() >= kHalf; }, 5s))
            << "charged for what has come: " << server_->held();
        EXPECT_LE(server_->held(), kHalf + kHalf / 2 + kMiB) << "and at most half as much again";
        ASSERT_TRUE(connection.send(std::string(kBody - kHalf, 'x')));
        const std::string answer = connection.read_until("}", 10s);
        EXPECT_EQ(answer.rfind("HTTP/1.1 200 ", 0), 0u) << answer.substr(0, 300);
        EXPECT_EQ(capacity.load(), kBody) << "room for the body, not for twice it";
        EXPECT_TRUE(vesk_test::wait_until([&] { return server_->held() == 0; }, 5s)) << server_->held();
    }

    // Another call holds 30 of the 56 MiB one call may have: the body does not fit now, but
    // would once that call ends, and the caller is told so instead of sending it.
    auto holder = std::async(std::launch::async, [this] { return client().Get("/hold/30"); });
    ASSERT_TRUE(vesk_test::wait_until([&] { return holding_ == 1; }, 5s));
    vesk_test::RawConnection busy(port_);
    const bool sent = busy.send(head);
    const std::string refused = busy.read_until_closed(5s);
    let_go_.set_value();
    EXPECT_TRUE(sent);
    EXPECT_EQ(refused.rfind("HTTP/1.1 503 ", 0), 0u) << refused.substr(0, 300);
    EXPECT_EQ(refused.find("100 Continue"), std::string::npos);
    EXPECT_NE(refused.find("Retry-After: "), std::string::npos) << refused.substr(0, 300);
    EXPECT_NE(refused.find("; try again in 1 s."), std::string::npos) << refused.substr(0, 300);
    const auto held = holder.get();
    ASSERT_TRUE(held);
    EXPECT_EQ(held->status, 200);
    EXPECT_TRUE(vesk_test::wait_until([&] { return server_->held() == 0; }, 5s)) << server_->held();
}

// Callers that declare large bodies and trickle them hold what they have sent, not what they
// declared: sixteen of them, each declaring 32 MiB at a 256 MiB budget (512 MiB declared in
// all, where 7 whole would fill all one call may hold), leave another caller's 8 MiB calls
// and 8 MiB bodies their room.
TEST_F(ServerMemory, CallersTricklingLargeBodiesLeaveOthersTheirRoom) {
    auto settings = small_settings();
    settings.threads = 16;
    settings.max_body_bytes = 64 * kMiB;
    server_ = std::make_shared<th::ServerBudget>(256 * kMiB, 300ms);
    settings.call_limits = th::CallLimits{100, 256 * kMiB, 256 * kMiB, server_};
    restart(settings);
    app().add_endpoint("POST", "/upload", [](Request& request) { return Response::json({{"bytes", request.body().size()}}); });
    app().add_endpoint("GET", "/keep/{mib}", [](Request& request) {
        th::keep_call_bytes(std::stoul(request.path_param("mib").value_or("0")) * kMiB, "The database");
        return Response::json({{"kept", true}});
    });
    constexpr int kSlowCallers = 16;
    std::vector<vesk_test::RawConnection> slow;
    slow.reserve(kSlowCallers);
    for (int i = 0; i < kSlowCallers; ++i) {
        slow.emplace_back(port_);
        ASSERT_TRUE(slow.back().send("POST /upload HTTP/1.1\r\nHost: t\r\nContent-Length: " +
                                     std::to_string(32 * kMiB) + "\r\n\r\n" + std::string(1024, 'x')));
    }
    const std::string body(8 * kMiB, 'b');
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        for (auto& caller : slow) ASSERT_TRUE(caller.send(std::string(1024, 'x')));
        std::this_thread::sleep_for(100ms);
        const auto kept = client().Get("/keep/8");
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->status, 200) << kept->body;
        const auto sent = client().Post("/upload", body, "text/plain");
        ASSERT_TRUE(sent);
        EXPECT_EQ(sent->status, 200) << sent->body;
        EXPECT_LE(server_->held(), 16 * kMiB) << "the slow callers hold what they sent";
    }
    slow.clear();
    EXPECT_TRUE(vesk_test::wait_until([&] { return server_->held() == 0; }, 5s)) << server_->held();
}

// On an idle server a body up to what one call may hold is served every time, and one a
// byte past it refused at once: what the process took on after its budget was made (here
// 20 MiB, where the resident size follows the charges beyond it) is not held against it.
TEST_F(ServerMemory, OnAnIdleServerABodyUpToWhatOneCallMayHoldIsServedEveryTime) {
    struct Process {
        std::atomic<const th::ServerBudget*> budget{nullptr};
        std::atomic<std::size_t> grown{0};
    };
    const auto process = std::make_shared<Process>();
    server_ = std::make_shared<th::ServerBudget>(64 * kMiB, 300ms, [process] {
        const th::ServerBudget* budget = process->budget.load();
        return 100 * kMiB + process->grown.load() + (budget != nullptr ? budget->held() : 0);
    });
    process->budget = server_.get();
    process->grown = 20 * kMiB;
    ASSERT_EQ(server_->most_one_call_holds(), 33'554'432u);
    auto settings = small_settings();
    settings.max_body_bytes = 64 * kMiB;
    settings.call_limits = th::CallLimits{100, 256 * kMiB, 256 * kMiB, server_};
    restart(settings);
    app().add_endpoint("POST", "/upload", [](Request& request) { return Response::json({{"bytes", request.body().size()}}); });
    for (const std::size_t size : {std::size_t{25'000'000}, std::size_t{33'554'432}}) {
        SCOPED_TRACE(size);
        const std::string body(size, 'x');
        int served = 0;
        for (int round = 0; round < 10; ++round) {
            const auto answer = client().Post("/upload", body, "text/plain");
            ASSERT_TRUE(answer);
            served += answer->status == 200 ? 1 : 0;
            EXPECT_EQ(answer->status, 200) << "round " << round << ": " << answer->body;
            EXPECT_TRUE(vesk_test::wait_until([&] { return server_->held() == 0; }, 5s)) << server_->held();
        }
        EXPECT_EQ(served, 10);
    }
    const auto past = client().Post("/upload", std::string(33'554'433, 'x'), "text/plain");
    ASSERT_TRUE(past);
    EXPECT_EQ(past->status, 503);
    EXPECT_FALSE(past->has_header("Retry-After"));
    EXPECT_NE(past->body.find("of which one call may hold 33554432"), std::string::npos) << past->body;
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

// Answers waiting for readers that do not read count as held calls until they are
// written or their reader hangs up.
TEST_F(ServerMemory, SlowReadersHoldTheirUnsentAnswersUntilReadOrGone) {
    app().add_endpoint("GET", "/answer/{mib}", [](Request& request) {
        return Response::plain(std::string(std::stoul(request.path_param("mib").value_or("0")) * kMiB, 'x'));
    });
    app().add_endpoint("GET", "/keep/{mib}", [](Request& request) {
        th::keep_call_bytes(std::stoul(request.path_param("mib").value_or("0")) * kMiB, "SQL");
        return Response::json({{"kept", true}});
    });
    const std::string ask = "GET /answer/24 HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n";
    std::vector<vesk_test::RawConnection> readers;
    for (int i = 0; i < 2; ++i) {
        readers.emplace_back(port_);
        ASSERT_TRUE(readers.back().send(ask));
    }
    // What the sockets' buffers do not take (a few MiB each) waits, charged.
    ASSERT_TRUE(vesk_test::wait_until([&] { return server_->held() >= 36 * kMiB; }, 5s)) << server_->held();
    const auto refused = client().Get("/keep/24");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 503);
    EXPECT_EQ(refused->get_header_value("Retry-After"), "1");

    // One reader takes its answer whole, the other hangs up: both give their bytes back.
    const std::string whole = readers.front().read_until_closed(10s);
    EXPECT_GE(whole.size(), 24 * kMiB);
    readers.pop_back();
    EXPECT_TRUE(vesk_test::wait_until([&] { return server_->held() == 0; }, 8s)) << server_->held();
    const auto admitted = client().Get("/keep/24");
    ASSERT_TRUE(admitted);
    EXPECT_EQ(admitted->status, 200);
}

// A route that needs a key judges it from the head: a caller without one is refused with
// the route's own answer, its body neither read nor charged, and its connection closed;
// a route without a key (an OAuth callback) reads its large body as before.
TEST_F(ServerMemory, ABodyWithoutAValidKeyIsRefusedFromItsHeadBeforeItIsCharged) {
    std::atomic<int> handled{0};
    const vesk_core::http::HeadGuard key_guard =
        [](const Request& head) -> std::optional<vesk_core::http::HeadRefusal> {
        if (head.header("X-Api-Key") != std::optional<std::string>("k")) {
            throw vesk_core::UnauthorizedException("Invalid API key.");
        }
        return std::nullopt;
    };
    const auto count = [&handled](Request& request) {
        ++handled;
        return Response::json({{"bytes", request.body().size()}});
    };
    app().add_endpoint("POST", "/keyed", count, key_guard);
    app().add_endpoint("POST", "/callback", count);

    struct Case {
        const char* name;
        std::string head;
    };
    const std::string large = "Content-Length: 31457280\r\nContent-Type: text/plain\r\n";
    const Case cases[] = {
        {"no key", "POST /keyed HTTP/1.1\r\nHost: t\r\n" + large + "\r\n"},
        {"a wrong key", "POST /keyed HTTP/1.1\r\nHost: t\r\nX-Api-Key: nope\r\n" + large + "\r\n"},
        {"no key, 100-continue", "POST /keyed HTTP/1.1\r\nHost: t\r\nExpect: 100-continue\r\n" + large + "\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vesk_test::RawConnection connection(port_);
        ASSERT_TRUE(connection.send(c.head));
        // A body trickling after its head, a little at a time.
        for (int i = 0; i < 4; ++i) connection.send(std::string(1024, 'x'));
        const std::string answer = connection.read_until_closed(5s);
        EXPECT_EQ(answer.rfind("HTTP/1.1 401 ", 0), 0u) << answer.substr(0, 200);
        EXPECT_EQ(answer.find("100 Continue"), std::string::npos);
        EXPECT_NE(answer.find("Connection: close"), std::string::npos);
        EXPECT_EQ(answer.substr(answer.find("\r\n\r\n") + 4), R"({"detail":"Invalid API key."})");
        EXPECT_EQ(server_->held(), 0u);
    }
    EXPECT_EQ(handled, 0);

    const std::string body(4 * kMiB, 'x');
    for (const char* path : {"/keyed", "/callback"}) {
        SCOPED_TRACE(path);
        httplib::Headers headers{{"X-Api-Key", "k"}};
        if (std::string(path) == "/callback") headers.clear();
        const auto passed = client().Post(path, headers, body, "text/plain");
        ASSERT_TRUE(passed);
        EXPECT_EQ(passed->status, 200);
        EXPECT_EQ(Json::parse(passed->body)["bytes"], body.size());
    }
    // A guard may instead answer once the body has been read and dropped unkept (MCP's 413
    // for a caller without a key), the connection serving on for a pipelined request.
    app().add_endpoint(
        "POST", "/dropped", count, [](const Request&) -> std::optional<vesk_core::http::HeadRefusal> {
            return vesk_core::http::HeadRefusal{vesk_core::http::detail_response(413, "Too large without a key."), true};
        });
    const int handled_before = handled;
    vesk_test::RawConnection pipelined(port_);
    ASSERT_TRUE(pipelined.send("POST /dropped HTTP/1.1\r\nHost: t\r\nContent-Length: 8388608\r\n\r\n"));
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(pipelined.send(std::string(kMiB, 'x')));
    ASSERT_TRUE(pipelined.send("GET /small HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n"));
    EXPECT_EQ(vesk_test::status_codes(pipelined.read_until_closed(10s)), (std::vector<int>{413, 200}));
    EXPECT_EQ(handled, handled_before);

    // A small body of a keyless caller is read and answered by the route, as ever.
    const auto small = client().Post("/keyed", std::string(100, 'x'), "text/plain");
    ASSERT_TRUE(small);
    EXPECT_EQ(small->status, 200) << "the guard judges large bodies; the route itself judges the rest";
}

TEST_F(ServerMemory, ABodyNotWholeWithinItsDeadlineIs408AndClosed) {
    auto settings = small_settings();
    settings.body_read_seconds = 1;
    settings.call_limits.server = server_;
    restart(settings);
    app().add_endpoint("POST", "/upload", [](Request& request) { return Response::json({{"bytes", request.body().size()}}); });
    vesk_test::RawConnection connection(port_);
    ASSERT_TRUE(connection.send("POST /upload HTTP/1.1\r\nHost: t\r\nContent-Length: 100\r\n\r\n"));
    // One byte every 300 ms never meets the wait for the next bytes, only the whole body's.
    const auto started = std::chrono::steady_clock::now();
    std::string answer;
    for (int i = 0; i < 10 && answer.empty(); ++i) {
        connection.send("x");
        answer = connection.read_until("}", 300ms);
    }
    EXPECT_EQ(answer.rfind("HTTP/1.1 408 ", 0), 0u) << answer;
    EXPECT_NE(answer.find("VESK_BODY_READ_SECONDS (1 s)"), std::string::npos) << answer;
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2500ms);
    EXPECT_TRUE(connection.closed_within(3s));
}

// A kept-alive connection left idle holds what it held before its last call, whatever
// that call's size: what the heap holds for idle connections is read after a small call,
// then after each large road, and compared per connection.
TEST_F(ServerMemory, IdleKeptAliveConnectionsHoldNoMoreAfterLargeCalls) {
    constexpr std::size_t kAnswerBytes = 4 * kMiB;
    constexpr std::size_t kChunkBytes = 256 * 1024;
    app().add_endpoint("GET", "/large", [](Request&) { return Response::plain(std::string(kAnswerBytes, 'x') + "<end>"); });
    app().add_endpoint("POST", "/count", [](Request& request) {
        return Response::plain(std::to_string(request.body().size()) + "<end>");
    });
    const auto chunks = [](const vesk_core::http::StreamWriter& write) {
        const std::string chunk(kChunkBytes, 'x');
        for (std::size_t sent = 0; sent < kAnswerBytes; sent += kChunkBytes) {
            if (!write(chunk)) return;
        }
        write("<end>");
    };
    app().add_endpoint("GET", "/streamed", [chunks](Request&) { return Response::streamed("text/plain", chunks); });
    app().add_endpoint("GET", "/sized", [chunks](Request&) {
        return Response::sized_stream("text/plain", kAnswerBytes + 5, chunks);
    });
    app().add_endpoint("GET", "/tiny", [](Request&) { return Response::plain("ok<end>"); });

    constexpr int kConnections = 8;
    // The heap's growth per connection once each has made `ask` and read its answer whole.
    const auto held_per_idle_connection = [&](const std::string& ask) -> std::ptrdiff_t {
        std::this_thread::sleep_for(100ms);
        const std::size_t before = vesk_test::heap_in_use();
        std::vector<vesk_test::RawConnection> connections;
        connections.reserve(kConnections);
        for (int i = 0; i < kConnections; ++i) {
            connections.emplace_back(port_);
            EXPECT_TRUE(connections.back().send(ask));
            const std::string answer = connections.back().read_until("<end>", 20s);
            EXPECT_EQ(answer.rfind("HTTP/1.1 200 ", 0), 0u) << answer.substr(0, 200);
            EXPECT_NE(answer.find("<end>"), std::string::npos) << "the answer came whole";
        }
        // The workers are past their answers and the connections wait on the lanes.
        std::this_thread::sleep_for(300ms);
        const std::size_t after = vesk_test::heap_in_use();

        return (static_cast<std::ptrdiff_t>(after) - static_cast<std::ptrdiff_t>(before)) / kConnections;
    };
    const std::ptrdiff_t idle = held_per_idle_connection("GET /tiny HTTP/1.1\r\nHost: t\r\n\r\n");

    struct Case {
        const char* road;
        std::string ask;
    };
    const Case cases[] = {
        {"a large answer", "GET /large HTTP/1.1\r\nHost: t\r\n\r\n"},
        {"a large body",
         "POST /count HTTP/1.1\r\nHost: t\r\nContent-Length: " + std::to_string(kAnswerBytes) + "\r\n\r\n" +
             std::string(kAnswerBytes, 'x')},
        {"a large chunked body", "POST /count HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n400000\r\n" +
                                     std::string(kAnswerBytes, 'x') + "\r\n0\r\n\r\n"},
        {"a large head", "GET /tiny HTTP/1.1\r\nHost: t\r\nX-Pad: " + std::string(60 * 1024, 'p') + "\r\n\r\n"},
        {"a chunked stream", "GET /streamed HTTP/1.1\r\nHost: t\r\n\r\n"},
        {"a sized stream", "GET /sized HTTP/1.1\r\nHost: t\r\n\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.road);
        EXPECT_LE(held_per_idle_connection(c.ask), idle + 16 * 1024) << "an idle connection holds " << idle;
    }
    EXPECT_TRUE(vesk_test::wait_until([&] { return server_->held() == 0; }, 5s)) << server_->held();
}

// A JSON body's tree, held in the process's budget before it is built: a tree no call may
// hold is 503 at once without Retry-After, one with no room now 503 with it after the wait,
// one past the call's own limit or the JSON budget 413 naming its setting; a body that fits
// is served and gives its bytes back.
std::string numbers(std::size_t count) {
    std::string text = "[7";
    text.reserve(2 * count + 1);
    for (std::size_t i = 1; i < count; ++i) text += ",7";
    return text + "]";
}

class RequestTreeCharge : public vesk_test::ServedApp {
protected:
    void SetUp() override { serve(256 * kMiB); }

    void serve(std::size_t walk_bytes) {
        auto settings = small_settings();
        settings.max_body_bytes = 16 * kMiB;
        server_ = std::make_shared<th::ServerBudget>(64 * kMiB, 1s);
        settings.call_limits = th::CallLimits{100, walk_bytes, 256 * kMiB, server_};
        restart(settings);
        app().add_endpoint("POST", "/json", [](Request& request) {
            const Json body = vesk_core::http::parse_json_body(request, vesk_core::http::JsonLimits{.max_bytes = 96 * kMiB});
            return Response::json({{"values", body.size()}});
        });
        app().add_endpoint("GET", "/hold/{mib}", [this](Request& request) {
            th::keep_call_bytes(std::stoul(request.path_param("mib").value_or("0")) * kMiB, "Google Drive");
            ++holding_;
            release_.wait();
            return Response::json({{"held", true}});
        });
    }

    std::string detail_of(const httplib::Result& answer) const { return Json::parse(answer->body)["detail"]; }

    std::shared_ptr<th::ServerBudget> server_;
    std::atomic<int> holding_{0};
    std::promise<void> let_go_;
    std::shared_future<void> release_{let_go_.get_future().share()};
};

TEST_F(RequestTreeCharge, EachTreeIsServedWaitedForOrRefusedNamingItsSetting) {
    // Fits: 300,000 values, a tree of 9.6 MB.
    const auto served = client().Post("/json", numbers(300000), "application/json");
    ASSERT_TRUE(served);
    EXPECT_EQ(served->status, 200) << served->body;
    EXPECT_TRUE(vesk_test::wait_until([&] { return server_->held() == 0; }, 5s)) << server_->held();

    // 2,000,000 values (a 4 MB body), a tree of 64 MB: past the 56 MiB one call may hold.
    auto started = std::chrono::steady_clock::now();
    const auto never = client().Post("/json", numbers(2'000'000), "application/json");
    ASSERT_TRUE(never);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 900ms) << "it did not wait for room";
    EXPECT_EQ(never->status, 503);
    EXPECT_FALSE(never->has_header("Retry-After"));
    EXPECT_EQ(detail_of(never),
              "This call needs more memory than one call may hold of VESK_MAX_SERVER_BYTES (67108864 bytes, of which "
              "one call may hold 58720256, and this call would hold at least 100004177); the call was stopped. "
              "Raise VESK_MAX_SERVER_BYTES to serve it.");

    // Past the route's JSON budget of 96 MiB: 413, and nothing is charged for it.
    const auto too_large = client().Post("/json", numbers(4'000'000), "application/json");
    ASSERT_TRUE(too_large);
    EXPECT_EQ(too_large->status, 413);
    EXPECT_EQ(detail_of(too_large),
              "JSON body would take more than 100663296 bytes of memory once parsed, the limit set by "
              "VESK_MAX_JSON_BYTES. Raise VESK_MAX_JSON_BYTES to serve it.");

    // 50 MiB held by another call: no room now, so after the wait, 503 with Retry-After.
    auto holder = std::async(std::launch::async, [this] { return client().Get("/hold/50"); });
    ASSERT_TRUE(vesk_test::wait_until([&] { return holding_ == 1; }, 5s));
    started = std::chrono::steady_clock::now();
    const auto busy = client().Post("/json", numbers(300000), "application/json");
    ASSERT_TRUE(busy);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 990ms) << "it waited for room";
    EXPECT_EQ(busy->status, 503);
    EXPECT_EQ(busy->get_header_value("Retry-After"), "1");
    EXPECT_EQ(detail_of(busy),
              "The server holds as much memory for the calls in flight as VESK_MAX_SERVER_BYTES allows (67108864 "
              "bytes), so the call was stopped; try again in 1 s.");
    let_go_.set_value();
    EXPECT_EQ(holder.get()->status, 200);
    EXPECT_TRUE(vesk_test::wait_until([&] { return server_->held() == 0; }, 5s)) << server_->held();
}

// The caller's own body is named as the caller's: never as an outside service's answer.
TEST_F(RequestTreeCharge, ATreePastTheWalkLimitIs413NamingVeskMaxWalkBytes) {
    serve(/*walk_bytes=*/512 * 1024);
    for (const std::size_t values : {std::size_t{300000}, std::size_t{20000}}) {  // bounded first; built first
        SCOPED_TRACE(values);
        const auto refused = client().Post("/json", numbers(values), "application/json");
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 413);
        EXPECT_EQ(detail_of(refused),
                  "JSON body would take more memory once parsed than one call may hold (524288 bytes, the limit set "
                  "by VESK_MAX_WALK_BYTES). Raise VESK_MAX_WALK_BYTES to serve it.");
    }
    EXPECT_TRUE(vesk_test::wait_until([&] { return server_->held() == 0; }, 5s)) << server_->held();
}

}  // namespace server_memory_test
