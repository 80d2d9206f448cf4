// A request refused before its body is read whole is answered first, and what its caller
// still sends is read and dropped before the connection closes: a client that sends its
// body without waiting for 100 Continue reads the status and the text instead of a broken
// pipe. A head whose body never comes is answered 408 before the close.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app_fixture.hpp"
#include "support/raw_connection.hpp"
#include "support/child_processes.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_core/threading/call_budget.hpp"
#include "vesk_core/threading/server_budget.hpp"

namespace lingering_close_test {

namespace th = vesk_core::threading;
using namespace std::chrono_literals;
using vesk_core::Json;
using vesk_core::http::Request;
using vesk_core::http::Response;

constexpr std::size_t kMiB = std::size_t{1} << 20;

class LingeringClose : public vesk_test::ServedApp {
protected:
    void serve(std::size_t budget, std::size_t max_body, std::size_t max_connections = 10000) {
        auto settings = small_settings();
        settings.threads = 8;
        settings.max_connections = max_connections;
        settings.max_body_bytes = max_body;
        settings.read_timeout_seconds = 1;
        server_ = std::make_shared<th::ServerBudget>(budget, 300ms);
        settings.call_limits = th::CallLimits{100, 256 * kMiB, 256 * kMiB, server_};
        restart(settings);
        const auto count = [](Request& request) { return Response::json({{"bytes", request.body().size()}}); };
        app().add_endpoint("POST", "/upload", count);
        app().add_endpoint("POST", "/keyed", count, [](const Request& head) -> std::optional<vesk_core::http::HeadRefusal> {
            if (head.header("X-Api-Key") != std::optional<std::string>("k")) {
                throw vesk_core::UnauthorizedException("Invalid API key.");
            }
            return std::nullopt;
        });
        app().add_endpoint("GET", "/hold/{mib}", [this](Request& request) {
            th::keep_call_bytes(std::stoul(request.path_param("mib").value_or("0")) * kMiB, "Google Drive");
            ++holding_;
            release_.wait();
            return Response::json({{"held", true}});
        });
    }

    // Sends the head and the whole body at once, as a client that does not wait for
    // 100 Continue, then reads what the server answered.
    std::string send_at_once(const std::string& path, std::size_t body_bytes, const std::string& fields = {}) {
        vesk_test::RawConnection connection(port_);
        std::string request = "POST " + path + " HTTP/1.1\r\nHost: t\r\n" + fields +
                              "Content-Length: " + std::to_string(body_bytes) + "\r\n\r\n";
        request.append(body_bytes, 'x');
        EXPECT_TRUE(connection.send(request)) << "the server read all of it, without a reset";
        return connection.read_until_closed(10s);
    }

    static std::string detail_of(const std::string& answer) {
        const auto body_at = answer.find("\r\n\r\n");
        if (body_at == std::string::npos) return "<no answer>";
        return Json::parse(answer.substr(body_at + 4)).value("detail", std::string("<no detail>"));
    }

    std::shared_ptr<th::ServerBudget> server_;
    std::atomic<int> holding_{0};
    std::promise<void> let_go_;
    std::shared_future<void> release_{let_go_.get_future().share()};
};

TEST_F(LingeringClose, ARefusedBodySentWithoutWaitingIsReadAndItsAnswerReachesTheCaller) {
    serve(256 * kMiB, 1024 * kMiB);
    {
        SCOPED_TRACE("300 MiB, past what one call may ever hold");
        const std::string answer = send_at_once("/upload", 300 * kMiB);
        EXPECT_EQ(answer.rfind("HTTP/1.1 503 ", 0), 0u) << answer.substr(0, 300);
        EXPECT_EQ(answer.find("Retry-After"), std::string::npos);
        EXPECT_NE(detail_of(answer).find("Raise VESK_MAX_SERVER_BYTES to serve it."), std::string::npos) << answer;
    }
    {
        SCOPED_TRACE("8 MiB without a key");
        const std::string answer = send_at_once("/keyed", 8 * kMiB);
        EXPECT_EQ(answer.rfind("HTTP/1.1 401 ", 0), 0u) << answer.substr(0, 300);
        EXPECT_EQ(detail_of(answer), "Invalid API key.");
    }

    // Other calls hold all the room one call may have: an 8 MiB body has none now.
    auto holder = std::async(std::launch::async, [this] { return client().Get("/hold/220"); });
    ASSERT_TRUE(vesk_test::wait_until([&] { return holding_ == 1; }, 5s));
    {
        SCOPED_TRACE("8 MiB with no room now");
        const std::string answer = send_at_once("/upload", 8 * kMiB);
        EXPECT_EQ(answer.rfind("HTTP/1.1 503 ", 0), 0u) << answer.substr(0, 300);
        EXPECT_NE(answer.find("Retry-After: 1"), std::string::npos) << answer.substr(0, 300);
        EXPECT_NE(detail_of(answer).find("try again in 1 s."), std::string::npos) << answer;
    }
    let_go_.set_value();
    ASSERT_EQ(holder.get()->status, 200);

    serve(64 * kMiB, kMiB);
    SCOPED_TRACE("8 MiB past the body limit");
    const std::string answer = send_at_once("/upload", 8 * kMiB);
    EXPECT_EQ(answer.rfind("HTTP/1.1 413 ", 0), 0u) << answer.substr(0, 300);
    EXPECT_EQ(detail_of(answer),
              "Request body is larger than VESK_MAX_BODY_BYTES allows (1048576 bytes); send a smaller body, or raise "
              "VESK_MAX_BODY_BYTES.");
    EXPECT_TRUE(vesk_test::wait_until([&] { return server_->held() == 0; }, 5s)) << server_->held();
}

// Nothing of the body comes after its head: past the read time-out the caller is told so.
TEST_F(LingeringClose, AHeadWhoseBodyNeverComesIsAnswered408) {
    serve(64 * kMiB, 64 * kMiB);
    for (const std::size_t sent : {std::size_t{0}, std::size_t{4096}}) {
        SCOPED_TRACE(sent == 0 ? "the head alone" : "a head and a little of its body");
        vesk_test::RawConnection connection(port_);
        const auto started = std::chrono::steady_clock::now();
        ASSERT_TRUE(connection.send("POST /upload HTTP/1.1\r\nHost: t\r\nContent-Length: 1048576\r\n\r\n" +
                                    std::string(sent, 'x')));
        const std::string answer = connection.read_until_closed(5s);
        EXPECT_EQ(answer.rfind("HTTP/1.1 408 ", 0), 0u) << answer;
        EXPECT_EQ(detail_of(answer),
                  "No more of the request body arrived within VESK_HTTP_READ_TIMEOUT_SECONDS (1 s); the request was "
                  "refused.");
        EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    }
    EXPECT_EQ(server_->held(), 0u);
}

// Callers without a key hold every place the cap allows with refused bodies they trickle
// a byte at a time, so each refused connection lingers as long as it may; a connection only
// being drained gives its place, and callers with a key are served meanwhile.
TEST_F(LingeringClose, ADrainedConnectionGivesItsPlaceAtTheCap) {
    constexpr std::size_t kCap = 30;
    constexpr int kTricklers = 32;
    constexpr int kKeyedCalls = 10;
    serve(256 * kMiB, 64 * kMiB, kCap);
    std::vector<vesk_test::RawConnection> tricklers;
    int refused = 0;
    for (int i = 0; i < kTricklers; ++i) {
        tricklers.emplace_back(port_);
        tricklers.back().send("POST /keyed HTTP/1.1\r\nHost: t\r\nContent-Length: 1048576\r\n\r\nx");
        const std::string answer = tricklers.back().read_until("Invalid API key.", 3s);
        refused += answer.rfind("HTTP/1.1 401 ", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(refused, kTricklers) << "each head refused, the two past the cap taking drained places";

    std::atomic<bool> trickling{true};
    std::thread trickle([&] {
        while (trickling) {
            for (auto& connection : tricklers) connection.send("x");
            std::this_thread::sleep_for(500ms);
        }
    });
    int served = 0;
    std::string last;
    for (int i = 0; i < kKeyedCalls; ++i) {
        vesk_test::RawConnection keyed(port_);
        keyed.send("POST /keyed HTTP/1.1\r\nHost: t\r\nX-Api-Key: k\r\nConnection: close\r\nContent-Length: 2\r\n\r\n{}");
        last = keyed.read_until_closed(5s);
        served += vesk_test::status_codes(last) == std::vector<int>{200} ? 1 : 0;
    }
    trickling = false;
    trickle.join();
    EXPECT_GE(served * 100, kKeyedCalls * 95) << served << " of " << kKeyedCalls << "; the last: " << last.substr(0, 300);
}

}  // namespace lingering_close_test
