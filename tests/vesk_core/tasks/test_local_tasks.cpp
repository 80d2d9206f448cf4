// The in-process engine, what runs when no Redis is configured, where it differs from the
// Redis engine (what both do alike: test_task_engine_contract.cpp).
#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "support/whole_log.hpp"
#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_core/log/log_text.hpp"
#include "vesk_core/tasks/local_engine.hpp"
#include "vesk_core/tasks/make_task_app.hpp"
#include "vesk_core/tasks/task_app.hpp"
#include "vesk_core/tasks/task_registry.hpp"
#include "vesk_core/threading/call_budget.hpp"

namespace {

using namespace std::chrono_literals;

// The engine is built with 4 and still reports no worker, because ping() answers with an empty
// list for work done in this process.
TEST(LocalTasks, PingFindsNoWorkerSoCallersRunTheWorkThemselves) {
    vesk_core::tasks::TaskApp app(std::make_shared<vesk_core::ConfigService>(), vesk_core::cache::CacheService::in_memory(),
                                  std::make_unique<vesk_core::tasks::LocalEngine>(4));
    EXPECT_TRUE(app.ping(3s).empty());
}

TEST(TaskAppFactory, ChoosesTheEngineFromTheSettingsAndBecomesTheCurrentApp) {
    // A separate registry, so the current app set here does not replace that of the process-wide
    // one.
    vesk_core::tasks::TaskRegistry registry;
    auto config = std::make_shared<vesk_core::ConfigService>();
    config->set_override("VESK_REDIS_URL", "");
    auto app = vesk_core::tasks::make_task_app(config, nullptr, registry);
    EXPECT_EQ(app->engine().describe(), "in-process");
    EXPECT_EQ(registry.current_app(), app);
    // This drops the only owning pointer the test holds, which the next check depends on.
    app.reset();
    // Held weakly: once its owner lets go there is no current app to send through.
    EXPECT_THROW(registry.current_app(), std::runtime_error);

    // Nothing is sent through this app; only the engine's description is looked at.
    config->set_override("VESK_REDIS_URL", "redis://127.0.0.1:1/2");
    app = vesk_core::tasks::make_task_app(config, nullptr, registry);
    EXPECT_NE(app->engine().describe().find("redis://127.0.0.1:1/2"), std::string::npos);

    // The Redis URL is still set from above, so the Redis settings apply. A timeout of zero is
    // refused while the app is being built, not at the first send.
    config->set_override("VESK_TASK_VISIBILITY_TIMEOUT", "0");
    EXPECT_THROW(vesk_core::tasks::make_task_app(config, nullptr, registry), std::runtime_error);
}

}  // namespace

namespace local_tasks_budget_test {

using namespace std::chrono_literals;
namespace th = vesk_core::threading;

// Charges one outside request of the call that queued it, and answers how many that call
// has made so far.
constexpr const char* kChargesOneRequest = "tests.local_tasks.charges_one_request";
// The charge comes before the count is read, so the answer includes this task's own request.
// Without a budget the charge passes and the answer is null.
const vesk_core::tasks::TaskRegistrar charges_one_request{{
    .name = kChargesOneRequest,
    .parameters = {},
    .options = {.max_retries = 0},
    .body = [](vesk_core::tasks::Task&, const vesk_core::Json&) -> vesk_core::Json {
        th::charge_outside_request("GitHub");
        const th::CallBudget* budget = th::current_call_budget();
        return budget == nullptr ? vesk_core::Json() : vesk_core::Json(budget->requests());
    }}};

// Polls up to 500 times with 10 ms between, about five seconds, and then answers nullopt, so a
// lost task fails the test and does not hang it.
std::optional<vesk_core::tasks::TaskResult> wait_for(vesk_core::tasks::TaskApp& app, const std::string& id) {
    for (int i = 0; i < 500; ++i) {
        if (auto result = app.result(id)) return result;
        std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
}

// The call may make two requests. Its own is the first, the first task makes the second, and the
// second task's charge would be the third, so that task fails.
TEST(LocalTaskBudgets, TasksSpendTheBudgetOfTheCallThatQueuedThem) {
    vesk_core::tasks::TaskApp app(std::make_shared<vesk_core::ConfigService>(), vesk_core::cache::CacheService::in_memory(),
                                  std::make_unique<vesk_core::tasks::LocalEngine>(2));
    // One shared budget is entered twice below, so the count carries over from the first block to
    // the second.
    const auto call = std::make_shared<th::CallBudget>(th::CallLimits{2, 1024});
    std::string first;
    std::string second;
    std::string third;
    {
        // The scope covers only the sending and may have ended before the task runs, so the task
        // must have taken the budget along when it was queued.
        const th::CallBudgetScope within_the_call(call);
        th::charge_outside_request("GitHub");  // the call's own request
        first = app.send(vesk_core::tasks::signature(kChargesOneRequest));
    }
    // Waiting here before the second send fixes the order of the charges; with both tasks queued
    // at once either could be the one refused.
    const auto first_result = wait_for(app, first);
    ASSERT_TRUE(first_result);
    EXPECT_EQ(first_result->value, vesk_core::Json(2)) << "the task counted on a budget of its own";
    {
        const th::CallBudgetScope within_the_call(call);
        second = app.send(vesk_core::tasks::signature(kChargesOneRequest));
    }
    const auto second_result = wait_for(app, second);
    ASSERT_TRUE(second_result);
    EXPECT_FALSE(second_result->succeeded) << "a third request of a call limited to two was made";
    // No scope is active here, so the body finds no budget and returns null.
    third = app.send(vesk_core::tasks::signature(kChargesOneRequest));  // queued outside any call
    const auto third_result = wait_for(app, third);
    ASSERT_TRUE(third_result);
    EXPECT_EQ(third_result->value, vesk_core::Json()) << "a task queued outside a call counted on one";
}

}  // namespace local_tasks_budget_test

namespace local_tasks_log_test {

using namespace std::chrono_literals;

// An outside service's error whose message quotes what the task sent it.
class QuotingError : public vesk_core::VeskException, public vesk_core::log::LoggedAs {
public:
    // The two texts differ on purpose: the exception's message includes the token, while the text
    // given to LoggedAs stops before it.
    QuotingError()
        : VeskException("GitHub API error 500: bad token gho_plantedTaskToken0123", 502),
          LoggedAs("GitHub API error 500") {}
};

constexpr const char* kFailsQuotingItsToken = "tests.local_tasks.fails_quoting_its_token";
// With no retries the first failure is final, so the result appears without a pause.
const vesk_core::tasks::TaskRegistrar fails_quoting_its_token{{
    .name = kFailsQuotingItsToken,
    .parameters = {},
    .options = {.max_retries = 0},
    .body = [](vesk_core::tasks::Task&, const vesk_core::Json&) -> vesk_core::Json { throw QuotingError(); }}};

// The failure is recorded as it was raised, for the caller that reads the result; the log
// tells it by its log text.
TEST(LocalTaskLogs, AFailureIsLoggedByItsLogTextAndRecordedByItsMessage) {
    // Declared outside the block so that the checks can run after the app and the log capture are
    // gone.
    std::optional<vesk_core::tasks::TaskResult> result;
    std::string log;
    {
        // Built before the app, so it is in place when the engine starts and is destroyed after
        // it.
        vesk_test::WholeLog whole;
        vesk_core::tasks::TaskApp app(std::make_shared<vesk_core::ConfigService>(),
                                      vesk_core::cache::CacheService::in_memory(),
                                      std::make_unique<vesk_core::tasks::LocalEngine>(1));
        const std::string id = app.send(vesk_core::tasks::signature(kFailsQuotingItsToken));
        // Stops at the first result. If none comes within about five seconds the optional stays
        // empty, and the assertion after the block reports it.
        for (int i = 0; i < 500 && !result; ++i) {
            result = app.result(id);
            if (!result) std::this_thread::sleep_for(10ms);
        }
        log = whole.text();
    }
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->succeeded);
    EXPECT_EQ(result->error, "GitHub API error 500: bad token gho_plantedTaskToken0123");
    // This shows that the failure was logged at all; without it, an empty log would pass the check
    // for the token.
    EXPECT_NE(log.find("GitHub API error 500"), std::string::npos) << log;
    vesk_test::expect_no_secret_in(log, {{"token", "gho_plantedTaskToken0123"}});
}

}  // namespace local_tasks_log_test
