// A JSON body's tree over HTTP, held in the process's budget before it is built: a tree no
// call may hold is 503 at once without Retry-After, one with no room now 503 with it after
// the wait, one past the call's own limit or the JSON budget 413 naming its setting; a
// body that fits is served and gives its bytes back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <future>
#include <memory>
#include <string>

#include "app_fixture.hpp"
#include "support/child_processes.hpp"
#include "vesk_core/http/json_body.hpp"
#include "vesk_core/threading/call_budget.hpp"
#include "vesk_core/threading/server_budget.hpp"

namespace request_tree_charge_test {

namespace th = vesk_core::threading;
using namespace std::chrono_literals;
using vesk_core::Json;
using vesk_core::http::Request;
using vesk_core::http::Response;

constexpr std::size_t kMiB = std::size_t{1} << 20;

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
              "one call may hold 58720256); the call was stopped. Raise VESK_MAX_SERVER_BYTES to serve it.");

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
              "bytes); the call was stopped. Try again shortly.");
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

}  // namespace request_tree_charge_test
