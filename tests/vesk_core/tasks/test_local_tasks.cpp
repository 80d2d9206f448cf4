// The in-process engine: what runs when no Redis is configured.
#include <gtest/gtest.h>

#include <thread>

#include "support/child_processes.hpp"
#include "support_test_tasks.hpp"
#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_core/tasks/local_engine.hpp"
#include "vesk_core/tasks/make_task_app.hpp"
#include "vesk_core/tasks/task_app.hpp"
#include "vesk_core/tasks/task_errors.hpp"

namespace {

using namespace std::chrono_literals;
using vesk_core::Json;
using vesk_core::tasks::signature;
namespace t = vesk_test::tasks;

class LocalTasks : public ::testing::Test {
protected:
    void SetUp() override {
        config_->set_override("VESK_TASK_PREFIX", prefix_);
        app_ = std::make_shared<vesk_core::tasks::TaskApp>(config_, cache_,
                                                           std::make_unique<vesk_core::tasks::LocalEngine>(4));
    }

    std::vector<Json> effects(const std::string& tag) const { return t::effects(*cache_, prefix_, tag); }

    std::optional<vesk_core::tasks::TaskResult> wait_result(const std::string& id, std::chrono::milliseconds limit = 5s) {
        std::optional<vesk_core::tasks::TaskResult> result;
        vesk_test::wait_until([&] { return (result = app_->result(id)).has_value(); }, limit);
        return result;
    }

    std::string prefix_ = "local-" + vesk_core::tasks::new_task_id();
    std::shared_ptr<vesk_core::ConfigService> config_ = std::make_shared<vesk_core::ConfigService>();
    std::shared_ptr<vesk_core::cache::CacheService> cache_ = vesk_core::cache::CacheService::in_memory();
    std::shared_ptr<vesk_core::tasks::TaskApp> app_;
};

TEST_F(LocalTasks, ApplyRunsInTheCallerAndRaisesTheTasksOwnException) {
    EXPECT_EQ(app_->apply(signature(t::kAdd, Json::array({2}), Json{{"b", 40}})), 42);
    EXPECT_EQ(app_->apply(signature(t::kEcho, Json::array({"2024-03-01T00:00:00"}))),
              (Json{{"value", "2024-03-01T00:00:00"}, {"extra", nullptr}}));
    // The caller sees the very exception type the task raised (a ValueError-like
    // invalid_argument stays one), not a wrapper.
    EXPECT_THROW(app_->apply(signature(t::kFail, Json::array({"bad input"}))), std::invalid_argument);
}

TEST_F(LocalTasks, ApplyReRunsOnRetryAndAfterTheLastRaisesTheErrorThatCausedIt) {
    // Two failures fit in the three retries: the third run succeeds, with no pause.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(app_->apply(signature(t::kFlaky, Json::array({"two", 2, 10'000}))), 2);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_EQ(effects("two").size(), 3u);

    // Five failures do not: after the first run and three retries the error stands.
    try {
        app_->apply(signature(t::kFlaky, Json::array({"five", 5})));
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "flaky failure 3");
    }
    EXPECT_EQ(effects("five").size(), 4u);
}

TEST_F(LocalTasks, SendRunsInTheBackgroundAndRecordsTheResult) {
    const std::string id = app_->send(signature(t::kRecord, Json::array({"bg", Json{{"n", 1}}})));
    const auto result = wait_result(id);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->succeeded);
    EXPECT_EQ(result->value, (Json{{"n", 1}}));
    EXPECT_EQ(effects("bg"), std::vector<Json>{(Json{{"n", 1}})});
}

TEST_F(LocalTasks, SentRetriesWaitTheirCountdownAndStopAtTheLimit) {
    const std::string ok = app_->send(signature(t::kFlaky, Json::array({"later", 2, 150})));
    const std::string failed = app_->send(signature(t::kFlaky, Json::array({"never", 9, 10})));

    const auto ok_result = wait_result(ok);
    ASSERT_TRUE(ok_result);
    EXPECT_TRUE(ok_result->succeeded);
    EXPECT_EQ(ok_result->value, 2);
    const auto runs = effects("later");
    ASSERT_EQ(runs.size(), 3u);
    for (std::size_t i = 1; i < runs.size(); ++i) {
        EXPECT_GE(runs[i]["at"].get<long long>() - runs[i - 1]["at"].get<long long>(), 150) << i;
    }

    const auto failed_result = wait_result(failed);
    ASSERT_TRUE(failed_result);
    EXPECT_FALSE(failed_result->succeeded);
    EXPECT_EQ(failed_result->error, "flaky failure 3");
    EXPECT_EQ(effects("never").size(), 4u);
}

TEST_F(LocalTasks, ChordCallsBackOnceWithResultsInMemberOrder) {
    std::vector<vesk_core::tasks::Signature> header;
    for (int i = 0; i < 12; ++i) header.push_back(signature(t::kSquare, Json::array({i, (12 - i) * 5})));
    app_->chord(header, signature(t::kCollect, Json::array({"squares"})));

    ASSERT_TRUE(vesk_test::wait_until([&] { return !effects("squares").empty(); }, 5s));
    std::this_thread::sleep_for(100ms);
    const auto calls = effects("squares");
    ASSERT_EQ(calls.size(), 1u);
    Json expected = Json::array();
    for (int i = 0; i < 12; ++i) expected.push_back(i * i);
    EXPECT_EQ(calls[0]["results"], expected);
}

TEST_F(LocalTasks, ChordWithAFailedMemberRunsTheErrorHookInsteadOfTheCallback) {
    const std::string chord_id =
        app_->chord({signature(t::kSquare, Json::array({1})), signature(t::kFail, Json::array({"member broke"})),
                     signature(t::kSquare, Json::array({3}))},
                    signature(t::kCollect, Json::array({"never"})), signature(t::kChordFailed, Json::array({"hook"})));

    ASSERT_TRUE(vesk_test::wait_until([&] { return !effects("hook").empty(); }, 5s));
    std::this_thread::sleep_for(100ms);
    const auto hooks = effects("hook");
    ASSERT_EQ(hooks.size(), 1u);
    EXPECT_EQ(hooks[0]["chord_id"], chord_id);
    EXPECT_EQ(hooks[0]["task"], t::kFail);
    EXPECT_EQ(hooks[0]["error"], "member broke");
    EXPECT_TRUE(effects("never").empty());
}

TEST_F(LocalTasks, EmptyChordCallsBackAtOnceWithNoResults) {
    app_->chord({}, signature(t::kCollect, Json::array({"empty"})));
    ASSERT_TRUE(vesk_test::wait_until([&] { return !effects("empty").empty(); }, 5s));
    EXPECT_EQ(effects("empty")[0]["results"], Json::array());
}

TEST_F(LocalTasks, PingFindsNoWorkerSoCallersRunTheWorkThemselves) { EXPECT_TRUE(app_->ping(3s).empty()); }

TEST_F(LocalTasks, WrongCallsFailAtTheCallerBeforeAnythingIsQueued) {
    EXPECT_THROW(app_->send(signature("tests.tasks.missing")), vesk_core::tasks::UnknownTaskError);
    EXPECT_THROW(app_->send(signature(t::kAdd, Json::array({1, 2, 3}))), vesk_core::tasks::TaskArgumentError);
    EXPECT_THROW(app_->send(signature(t::kRecord, Json::array({"tag", "\xc3"}))), vesk_core::tasks::TaskArgumentError);
    // A chord callback is checked with the results argument the queue puts first.
    EXPECT_THROW(app_->chord({}, signature(t::kCollect)), vesk_core::tasks::TaskArgumentError);
    EXPECT_THROW(app_->chord({signature(t::kAdd)}, signature(t::kCollect, Json::array({"x"}))),
                 vesk_core::tasks::TaskArgumentError);
    EXPECT_THROW(app_->apply(signature("tests.tasks.missing")), vesk_core::tasks::UnknownTaskError);
}

TEST(TaskAppFactory, ChoosesTheEngineFromTheSettingsAndBecomesTheCurrentApp) {
    vesk_core::tasks::TaskRegistry registry;
    auto config = std::make_shared<vesk_core::ConfigService>();
    config->set_override("VESK_REDIS_URL", "");
    auto app = vesk_core::tasks::make_task_app(config, nullptr, registry);
    EXPECT_EQ(app->engine().describe(), "in-process");
    EXPECT_EQ(registry.current_app(), app);
    app.reset();
    // Held weakly: once its owner lets go there is no current app to send through.
    EXPECT_THROW(registry.current_app(), std::runtime_error);

    config->set_override("VESK_REDIS_URL", "redis://127.0.0.1:1/2");
    app = vesk_core::tasks::make_task_app(config, nullptr, registry);
    EXPECT_NE(app->engine().describe().find("redis://127.0.0.1:1/2"), std::string::npos);

    config->set_override("VESK_TASK_VISIBILITY_TIMEOUT", "0");
    EXPECT_THROW(vesk_core::tasks::make_task_app(config, nullptr, registry), std::runtime_error);
}

}  // namespace
