// Every request has a budget of outside requests and kept bytes of its own, which the
// background tasks it queues go on spending; past it the call ends 502 naming the limit.
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>

#include "app_fixture.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_core/http_client/page_walk.hpp"
#include "vesk_core/threading/call_budget.hpp"

namespace call_budget_test {

namespace th = vesk_core::threading;
using vesk_core::Json;
using vesk_core::http::Request;
using vesk_core::http::Response;

class CallBudgets : public vesk_test::ServedApp {
protected:
    void SetUp() override {
        auto settings = small_settings();
        settings.call_limits = th::CallLimits{3, 4096};
        restart(settings);
    }
};

TEST_F(CallBudgets, AnOutsideRequestPastTheLimitEndsTheCallAndTheNextCallStartsAfresh) {
    app().add_endpoint("GET", "/asks/{n}", [](Request& request) {
        const int asks = std::stoi(request.path_param("n").value_or("0"));
        for (int i = 0; i < asks; ++i) th::charge_outside_request("GitHub");
        return Response::json({{"asked", asks}});
    });
    auto cli = client();
    EXPECT_EQ(cli.Get("/asks/3")->status, 200);
    EXPECT_EQ(cli.Get("/asks/3")->status, 200) << "a second call shared the first one's budget";
    const auto refused = cli.Get("/asks/4");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 502);
    EXPECT_EQ(Json::parse(refused->body)["detail"],
              "GitHub was asked more than 3 times for one call, the limit set by VESK_MAX_CALL_REQUESTS; the call was "
              "stopped.");
}

TEST_F(CallBudgets, WalksOfOneCallShareItsBytesAndItsBackgroundTasksGoOnSpendingThem) {
    std::promise<std::string> background_outcome;
    app().add_endpoint("GET", "/walks", [&background_outcome](Request& request) {
        vesk_core::http_client::PageWalk first("Google Drive");
        first.keep(3000);
        th::charge_outside_request("Google Drive");
        request.background_tasks().add_task([&background_outcome] {
            try {
                vesk_core::http_client::PageWalk second("Google Drive");
                EXPECT_EQ(th::current_call_budget()->requests(), 1u);
                second.keep(2000);  // 5,000 bytes for the call: past its 4,096
                background_outcome.set_value("kept");
            } catch (const vesk_core::OutsideAnswerError& error) {
                background_outcome.set_value(error.message());
            }
        });
        return Response::json({{"kept", first.kept_bytes()}});
    });
    EXPECT_EQ(client().Get("/walks")->status, 200);
    auto outcome = background_outcome.get_future();
    ASSERT_EQ(outcome.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(outcome.get(),
              "Google Drive answered more than 4096 bytes for one call to hold, the limit set by VESK_MAX_WALK_BYTES; "
              "the call was stopped. Raise VESK_MAX_WALK_BYTES to serve it.");
}

TEST(CallBudgetScopes, NothingIsCountedOutsideACallAndAScopeGivesBackTheOneItReplaced) {
    EXPECT_EQ(th::current_call_budget(), nullptr);
    th::charge_outside_request("X");  // no call: nothing to count, nothing refused
    auto outer = std::make_shared<th::CallBudget>(th::CallLimits{1, 100});
    {
        const th::CallBudgetScope call(outer);
        th::charge_outside_request("X");
        {
            const th::CallBudgetScope task(std::make_shared<th::CallBudget>());
            th::charge_outside_request("X");
        }
        EXPECT_EQ(th::current_call_budget(), outer.get());
        EXPECT_THROW(th::charge_outside_request("X"), vesk_core::OutsideAnswerError);
    }
    EXPECT_EQ(th::current_call_budget(), nullptr);
    // A walk outside any call holds the default at most.
    vesk_core::http_client::PageWalk walk("ketari");
    walk.keep(th::kDefaultMaxWalkBytes);
    EXPECT_THROW(walk.keep(1), vesk_core::OutsideAnswerError);
}

// Roads that go on past one item's failure (a search over many repositories) meet the
// refusal that stopped the call at once, and ask no outside service anything more.
TEST(StoppedCallBudgets, RefuseEveryLaterRequestWithTheReasonTheCallStopped) {
    th::CallBudget call(th::CallLimits{5, 100});
    call.charge_request("GitHub");
    EXPECT_THROW(call.keep(101, "Google Drive"), vesk_core::OutsideAnswerError);
    const std::string reason =
        "Google Drive answered more than 100 bytes for one call to hold, the limit set by VESK_MAX_WALK_BYTES; the call "
        "was stopped. Raise VESK_MAX_WALK_BYTES to serve it.";
    for (int i = 0; i < 3; ++i) {
        try {
            call.charge_request("GitHub");
            ADD_FAILURE() << "a stopped call made a request";
        } catch (const vesk_core::OutsideAnswerError& refused) {
            EXPECT_EQ(refused.message(), reason);
        }
    }
    EXPECT_EQ(call.requests(), 1u);
    call.keep_answer(1000);  // its answer (an error, a partial answer) is not charged again
    EXPECT_TRUE(call.stopped());
}

}  // namespace call_budget_test
