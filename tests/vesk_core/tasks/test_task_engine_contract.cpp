// What every task engine does alike, run on the in-process engine and on the Redis
// engine with workers on threads of the test process. What only one engine does is in
// test_local_tasks.cpp and test_redis_tasks.cpp.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "support/child_processes.hpp"
#include "support/services_env.hpp"
#include "support_redis_queue.hpp"
#include "support_test_tasks.hpp"
#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_core/tasks/local_engine.hpp"
#include "vesk_core/tasks/task_app.hpp"
#include "vesk_core/tasks/task_errors.hpp"

namespace {

using namespace std::chrono_literals;
using vesk_core::Json;
using vesk_core::tasks::signature;
namespace t = vesk_test::tasks;

// The engine that runs when no Redis is configured: what is sent runs on its own threads.
class InProcessEngine {
public:
    InProcessEngine() {
        config_->set_override("VESK_TASK_PREFIX", prefix_);
        app_ = std::make_shared<vesk_core::tasks::TaskApp>(config_, cache_,
                                                           std::make_unique<vesk_core::tasks::LocalEngine>(4));
    }

    vesk_core::tasks::TaskApp& app() const { return *app_; }
    std::vector<Json> effects(const std::string& tag) const { return t::effects(*cache_, prefix_, tag); }
    void start_workers(std::size_t) {}
    // Its retries wait in memory, out of a test's sight.
    void expect_no_retry_waiting() const {}

private:
    std::string prefix_ = "local-" + vesk_core::tasks::new_task_id();
    std::shared_ptr<vesk_core::ConfigService> config_ = std::make_shared<vesk_core::ConfigService>();
    std::shared_ptr<vesk_core::cache::CacheService> cache_ = vesk_core::cache::CacheService::in_memory();
    std::shared_ptr<vesk_core::tasks::TaskApp> app_;
};

// The Redis engine under a fresh key prefix; its workers start when a test asks.
class RedisEngineOnThreads {
public:
    explicit RedisEngineOnThreads(const std::string& url) : queue_(url) {}

    vesk_core::tasks::TaskApp& app() const { return queue_.app(); }
    std::vector<Json> effects(const std::string& tag) const { return queue_.effects(tag); }
    void start_workers(std::size_t concurrency) { queue_.start_worker(concurrency); }
    void expect_no_retry_waiting() const { EXPECT_EQ(queue_.command({"ZCARD", queue_.keys().delayed()}).integer, 0); }

private:
    vesk_test::RedisQueue queue_;
};

template <class Engine>
class TaskEngineContract : public ::testing::Test {
protected:
    void SetUp() override {
        if constexpr (std::is_default_constructible_v<Engine>) {
            engine_.emplace();
        } else {  // the engine on a server
            std::string url;
            VESK_REQUIRE_SERVICE("VESK_TEST_REDIS_URL", url);
            engine_.emplace(url);
        }
    }

    vesk_core::tasks::TaskApp& app() const { return engine_->app(); }
    std::vector<Json> effects(const std::string& tag) const { return engine_->effects(tag); }
    void start_workers(std::size_t concurrency = 2) { engine_->start_workers(concurrency); }

    std::optional<vesk_core::tasks::TaskResult> wait_result(const std::string& id) {
        std::optional<vesk_core::tasks::TaskResult> result;
        vesk_test::wait_until([&] { return (result = app().result(id)).has_value(); }, 10s);
        return result;
    }

    std::optional<Engine> engine_;
};

using Engines = ::testing::Types<InProcessEngine, RedisEngineOnThreads>;
TYPED_TEST_SUITE(TaskEngineContract, Engines);

TYPED_TEST(TaskEngineContract, ApplyRunsInTheCallerAndRaisesTheTasksOwnException) {
    EXPECT_EQ(this->app().apply(signature(t::kAdd, Json::array({2}), Json{{"b", 40}})), 42);
    EXPECT_EQ(this->app().apply(signature(t::kEcho, Json::array({"2024-03-01T00:00:00"}))),
              (Json{{"value", "2024-03-01T00:00:00"}, {"extra", nullptr}}));
    // The caller sees the very exception type the task raised (a ValueError-like
    // invalid_argument stays one), not a wrapper.
    EXPECT_THROW(this->app().apply(signature(t::kFail, Json::array({"bad input"}))), std::invalid_argument);
}

TYPED_TEST(TaskEngineContract, ApplyReRunsOnRetryAndAfterTheLastRaisesTheErrorThatCausedIt) {
    // Two failures fit in the three retries: the third run succeeds, with no pause.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(this->app().apply(signature(t::kFlaky, Json::array({"two", 2, 10'000}))), 2);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_EQ(this->effects("two").size(), 3u);

    // Five failures do not: after the first run and three retries the error stands.
    try {
        this->app().apply(signature(t::kFlaky, Json::array({"five", 5})));
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "flaky failure 3");
    }
    EXPECT_EQ(this->effects("five").size(), 4u);
}

TYPED_TEST(TaskEngineContract, SendRunsInTheBackgroundAndRecordsTheResult) {
    this->start_workers();
    const std::string id = this->app().send(signature(t::kRecord, Json::array({"bg", Json{{"n", 1}}})));
    const auto result = this->wait_result(id);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->succeeded);
    EXPECT_EQ(result->value, (Json{{"n", 1}}));
    EXPECT_EQ(this->effects("bg"), std::vector<Json>{(Json{{"n", 1}})});
}

TYPED_TEST(TaskEngineContract, SentRetriesWaitTheirCountdownAndStopAtTheLimit) {
    this->start_workers();
    const std::string later = this->app().send(signature(t::kFlaky, Json::array({"later", 2, 400})));
    const std::string never = this->app().send(signature(t::kFlaky, Json::array({"never", 9, 20})));

    const auto ok = this->wait_result(later);
    ASSERT_TRUE(ok);
    ASSERT_TRUE(ok->succeeded) << ok->error;
    EXPECT_EQ(ok->value, 2);
    const std::vector<Json> runs = this->effects("later");
    ASSERT_EQ(runs.size(), 3u);
    for (std::size_t i = 1; i < runs.size(); ++i) {
        const long long gap = runs[i]["at"].get<long long>() - runs[i - 1]["at"].get<long long>();
        EXPECT_GE(gap, 400) << i;
        EXPECT_LT(gap, 3000) << i;
    }

    const auto failed = this->wait_result(never);
    ASSERT_TRUE(failed);
    EXPECT_FALSE(failed->succeeded);
    EXPECT_EQ(failed->error, "flaky failure 3");
    EXPECT_EQ(this->effects("never").size(), 4u);
    this->engine_->expect_no_retry_waiting();
}

TYPED_TEST(TaskEngineContract, ChordCallsBackOnceWithResultsInMemberOrder) {
    this->start_workers(4);
    std::vector<vesk_core::tasks::Signature> header;
    for (int i = 0; i < 12; ++i) header.push_back(signature(t::kSquare, Json::array({i, (12 - i) * 5})));
    this->app().chord(header, signature(t::kCollect, Json::array({"squares"})));

    ASSERT_TRUE(vesk_test::wait_until([&] { return !this->effects("squares").empty(); }, 10s));
    std::this_thread::sleep_for(300ms);
    const std::vector<Json> calls = this->effects("squares");
    ASSERT_EQ(calls.size(), 1u);
    Json expected = Json::array();
    for (int i = 0; i < 12; ++i) expected.push_back(i * i);
    EXPECT_EQ(calls[0]["results"], expected);
}

TYPED_TEST(TaskEngineContract, ChordCallbackReadsItsResultsAgainOnEachRetry) {
    this->start_workers(2);
    std::vector<vesk_core::tasks::Signature> header;
    for (int i = 0; i < 4; ++i) header.push_back(signature(t::kSquare, Json::array({i})));
    this->app().chord(header, signature(t::kCollect, Json::array({"again", 2})));

    ASSERT_TRUE(vesk_test::wait_until([&] { return this->effects("again").size() == 3; }, 10s));
    const std::vector<Json> runs = this->effects("again");
    for (std::size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i]["retries"], i);
        EXPECT_EQ(runs[i]["results"], (Json{0, 1, 4, 9})) << i;
    }
    const auto result = this->wait_result(runs[0]["id"].get<std::string>());
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->succeeded) << result->error;
    EXPECT_EQ(result->value, (Json{0, 1, 4, 9}));
}

TYPED_TEST(TaskEngineContract, ChordWithAMemberFailingForGoodRunsTheErrorHookOnceInsteadOfTheCallback) {
    this->start_workers(3);
    const std::string chord_id = this->app().chord(
        {signature(t::kSquare, Json::array({2})), signature(t::kFail, Json::array({"member broke"})),
         signature(t::kFlaky, Json::array({"member-retries", 9, 10}))},
        signature(t::kCollect, Json::array({"never"})), signature(t::kChordFailed, Json::array({"hook"})));

    ASSERT_TRUE(vesk_test::wait_until([&] { return !this->effects("hook").empty(); }, 10s));
    // The flaky member fails for good later too; the chord has ended already.
    ASSERT_TRUE(vesk_test::wait_until([&] { return this->effects("member-retries").size() == 4; }, 10s));
    std::this_thread::sleep_for(300ms);
    const std::vector<Json> hooks = this->effects("hook");
    ASSERT_EQ(hooks.size(), 1u);
    EXPECT_EQ(hooks[0]["chord_id"], chord_id);
    EXPECT_EQ(hooks[0]["task"], t::kFail);
    EXPECT_EQ(hooks[0]["error"], "member broke");
    EXPECT_TRUE(this->effects("never").empty());
}

TYPED_TEST(TaskEngineContract, EmptyChordCallsBackAtOnceWithNoResults) {
    this->start_workers();
    this->app().chord({}, signature(t::kCollect, Json::array({"empty"})));
    ASSERT_TRUE(vesk_test::wait_until([&] { return !this->effects("empty").empty(); }, 10s));
    EXPECT_EQ(this->effects("empty")[0]["results"], Json::array());
}

TYPED_TEST(TaskEngineContract, WrongCallsFailAtTheCallerBeforeAnythingIsQueued) {
    auto& app = this->app();
    EXPECT_THROW(app.send(signature("tests.tasks.missing")), vesk_core::tasks::UnknownTaskError);
    EXPECT_THROW(app.send(signature(t::kAdd, Json::array({1, 2, 3}))), vesk_core::tasks::TaskArgumentError);
    EXPECT_THROW(app.send(signature(t::kRecord, Json::array({"tag", "\xc3"}))), vesk_core::tasks::TaskArgumentError);
    // A chord callback is checked with the results argument the queue puts first.
    EXPECT_THROW(app.chord({}, signature(t::kCollect)), vesk_core::tasks::TaskArgumentError);
    EXPECT_THROW(app.chord({signature(t::kAdd)}, signature(t::kCollect, Json::array({"x"}))),
                 vesk_core::tasks::TaskArgumentError);
    EXPECT_THROW(app.apply(signature("tests.tasks.missing")), vesk_core::tasks::UnknownTaskError);
}

}  // namespace
