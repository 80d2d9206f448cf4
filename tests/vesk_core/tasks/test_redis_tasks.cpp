// The Redis engine with workers on threads of the test process, where it differs from the
// in-process engine: what crosses the broker, redelivery, the worker check (what both do
// alike: test_task_engine_contract.cpp).
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/services_env.hpp"
#include "support/child_processes.hpp"
#include "support/log_capture.hpp"
#include "support_redis_queue.hpp"
#include "support_test_tasks.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_core/tasks/redis_engine.hpp"
#include "vesk_core/tasks/task_message.hpp"
#include "vesk_core/threading/call_budget.hpp"

namespace {

using namespace std::chrono_literals;
using vesk_core::Json;
using vesk_core::tasks::signature;
namespace t = vesk_test::tasks;

class RedisTasks : public ::testing::Test {
protected:
    void SetUp() override {
        std::string url;
        VESK_REQUIRE_SERVICE("VESK_TEST_REDIS_URL", url);
        queue_ = std::make_unique<vesk_test::RedisQueue>(url);
    }

    std::optional<vesk_core::tasks::TaskResult> wait_result(const std::string& id, std::chrono::milliseconds limit = 10s) {
        std::optional<vesk_core::tasks::TaskResult> result;
        vesk_test::wait_until([&] { return (result = queue_->app().result(id)).has_value(); }, limit);
        return result;
    }

    std::unique_ptr<vesk_test::RedisQueue> queue_;
};

TEST_F(RedisTasks, SentTasksRunOnAWorkerWithTheirArgumentsUnchanged) {
    queue_->start_worker();
    // A date-time without zone and one with a zone arrive as the same text, and the
    // mapping keeps its member order, so keys derived from them on both sides match.
    const Json filters = {{"until_date", "2024-01-31T23:59:59+05:30"}, {"since_date", "2024-01-01 00:00:00"},
                          {"author", nullptr}, {"fields", {"sha", "pr_state"}}};
    const std::string echo = queue_->app().send(signature(t::kEcho, Json::array({filters}), Json{{"extra", 1.25}}));
    const std::string add = queue_->app().send(signature(t::kAdd, Json::array(), Json{{"a", 40}, {"b", 2}}));

    const auto echoed = wait_result(echo);
    ASSERT_TRUE(echoed);
    ASSERT_TRUE(echoed->succeeded) << echoed->error;
    EXPECT_EQ(echoed->value["value"].dump(), filters.dump());
    EXPECT_EQ(echoed->value["extra"], 1.25);
    const auto added = wait_result(add);
    ASSERT_TRUE(added);
    EXPECT_EQ(added->value, 42);
    // Acknowledged and removed: nothing is left to hand out again.
    EXPECT_TRUE(vesk_test::wait_until([&] { return queue_->stream_length() == 0 && queue_->pending() == 0; }, 5s));
}

TEST_F(RedisTasks, TasksQueuedBeforeAnyWorkerStartsAreNotLost) {
    const std::string id = queue_->app().send(signature(t::kAdd, Json::array({1})));
    queue_->start_worker();
    const auto result = wait_result(id);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->value, 1);
}

TEST_F(RedisTasks, ChordMemberDeliveredTwiceCountsOnceAndTheCallbackRunsOnce) {
    std::vector<vesk_core::tasks::Signature> header;
    for (int i = 0; i < 6; ++i) header.push_back(signature(t::kSquare, Json::array({i, 10 * (6 - i)})));
    queue_->app().chord(header, signature(t::kCollect, Json::array({"once"})));
    // Deliver every member a second time, as a redelivery after a lost acknowledgement
    // would: same task id, same place in the chord.
    const auto entries = queue_->command({"XRANGE", queue_->keys().stream(), "-", "+"});
    ASSERT_EQ(entries.elements.size(), 6u);
    for (const auto& entry : entries.elements) {
        queue_->command({"XADD", queue_->keys().stream(), "*", "m", entry.elements[1].elements[1].str});
    }
    queue_->start_worker(4);

    ASSERT_TRUE(vesk_test::wait_until([&] { return !queue_->effects("once").empty(); }, 10s));
    ASSERT_TRUE(vesk_test::wait_until([&] { return queue_->stream_length() == 0 && queue_->pending() == 0; }, 10s));
    std::this_thread::sleep_for(300ms);
    const auto calls = queue_->effects("once");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]["results"], (Json{0, 1, 4, 9, 16, 25}));
}

TEST_F(RedisTasks, ChordCallbackWhoseResultsAreGoneFailsSayingSo) {
    auto message = vesk_core::tasks::TaskMessage::from_signature(signature(t::kCollect, Json::array({"gone"})));
    message.results_of = vesk_core::tasks::ChordResultsLink{"expired-chord", 2};
    queue_->command({"XADD", queue_->keys().stream(), "*", "m", message.dump()});
    queue_->start_worker();

    const auto result = wait_result(message.id);
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->succeeded);
    EXPECT_EQ(result->error, "the result of member 0 of chord expired-chord is no longer stored");
    EXPECT_TRUE(queue_->effects("gone").empty());
}

TEST_F(RedisTasks, PingAnswersOncePerLiveWorker) {
    EXPECT_TRUE(queue_->app().ping(3s).empty());
    queue_->start_worker();
    queue_->start_worker();
    std::vector<Json> replies;
    ASSERT_TRUE(vesk_test::wait_until([&] { return (replies = queue_->app().ping(3s)).size() == 2; }, 5s));
    EXPECT_EQ(replies[0]["ok"], "pong");
    EXPECT_EQ(replies[0]["pid"], getpid());
    EXPECT_NE(replies[0]["worker"], replies[1]["worker"]);
    queue_->stop_workers();
    EXPECT_TRUE(queue_->app().ping(3s).empty());
}

TEST_F(RedisTasks, UnreadableMessagesAreDroppedAndTheWorkerGoesOn) {
    queue_->command({"XADD", queue_->keys().stream(), "*", "m", "{not json"});
    queue_->command({"XADD", queue_->keys().stream(), "*", "other", "field"});
    const std::string unknown_task = vesk_core::tasks::new_task_id();
    queue_->command({"XADD", queue_->keys().stream(), "*", "m",
                     Json{{"id", unknown_task}, {"task", "tests.tasks.nobody"}}.dump()});
    const std::string id = queue_->app().send(signature(t::kAdd, Json::array({5})));
    queue_->start_worker(1);

    const auto result = wait_result(id);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->value, 5);
    const auto unknown = wait_result(unknown_task);
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->error, "Unknown task: tests.tasks.nobody");
    EXPECT_TRUE(vesk_test::wait_until([&] { return queue_->stream_length() == 0 && queue_->pending() == 0; }, 5s));
}

// Which worker held a task shows in its log: taken, ended with its time, taken over from
// a silent worker; by the task's name and id, never with what its arguments hold.
TEST_F(RedisTasks, AWorkerLogsTheTasksItTakesEndsAndTakesOverWithoutTheirArguments) {
    const auto logger = vesk_core::log::get("vesk_core.tasks.worker");
    const auto level = logger->level();
    logger->set_level(spdlog::level::info);
    vesk_test::LogCapture log({logger});
    const std::string secret = "arg-value-4f9c1e";
    // One message held by a consumer that never ends it, as a killed worker leaves it.
    queue_->command({"XGROUP", "CREATE", queue_->keys().stream(), queue_->keys().group(), "0", "MKSTREAM"});
    const std::string orphan = queue_->app().send(signature(t::kEcho, Json::array({secret})));
    queue_->command({"XREADGROUP", "GROUP", queue_->keys().group(), "gone-worker", "COUNT", "1", "STREAMS",
                     queue_->keys().stream(), ">"});
    const std::string echo = queue_->app().send(signature(t::kEcho, Json::array({secret}), Json{{"extra", secret}}));
    const std::string fail = queue_->app().send(signature(t::kFail, Json::array({secret})));
    queue_->start_worker(1);
    for (const auto& id : {orphan, echo, fail}) ASSERT_TRUE(wait_result(id)) << id;
    queue_->stop_workers();
    logger->set_level(level);

    const std::string text = log.text();
    for (const std::string& expected :
         {"taking over task " + std::string(t::kEcho) + "[" + orphan + "] from a silent worker",
          "task " + std::string(t::kEcho) + "[" + orphan + "] succeeded in ",
          "took task " + std::string(t::kEcho) + "[" + echo + "]",
          "task " + std::string(t::kEcho) + "[" + echo + "] succeeded in ",
          "took task " + std::string(t::kFail) + "[" + fail + "]",
          "task " + std::string(t::kFail) + "[" + fail + "] failed in "}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    }
    EXPECT_EQ(text.find(secret), std::string::npos) << text;
}

// A message that kept killing the workers that took it is failed without running again,
// and its task's clean-up runs in place of the body.
TEST_F(RedisTasks, AMessageDeliveredTooOftenIsGivenUpWithItsTasksCleanUp) {
    queue_->command({"XGROUP", "CREATE", queue_->keys().stream(), queue_->keys().group(), "0", "MKSTREAM"});
    const std::string id = queue_->app().send(signature(t::kSlow, Json::array({"doomed", 5})));
    const auto taken = queue_->command({"XREADGROUP", "GROUP", queue_->keys().group(), "gone-worker", "COUNT", "1",
                                        "STREAMS", queue_->keys().stream(), ">"});
    ASSERT_EQ(taken.elements.size(), 1u);
    const std::string entry = taken.elements[0].elements[1].elements[0].elements[0].str;
    // As ten killed workers leave it: delivered ten times, never acknowledged.
    queue_->command({"XCLAIM", queue_->keys().stream(), queue_->keys().group(), "gone-worker", "0", entry,
                     "RETRYCOUNT", "10"});
    queue_->start_worker(1);
    const auto result = wait_result(id);
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->succeeded);
    EXPECT_EQ(result->error, "delivered 11 times without finishing; given up");
    const std::vector<Json> effects{Json{{"given_up", 5}}};
    EXPECT_EQ(queue_->effects("doomed"), effects);
    EXPECT_TRUE(vesk_test::wait_until([&] { return queue_->pending() == 0; }, 5s));
}

// The tasks a call queues spend its budget in the worker processes: the call's own spending,
// theirs and what the call spends after queueing them add up in one count.
TEST_F(RedisTasks, TasksQueuedByACallSpendItsBudgetWhereverTheyRun) {
    namespace th = vesk_core::threading;
    const th::CallLimits limits{10, 1 << 20};
    queue_->start_worker(1, limits);  // one at a time, so which task is stopped is known
    auto budget = std::make_shared<th::CallBudget>(limits);
    std::string first;
    std::string second;
    {
        const th::CallBudgetScope call(budget);
        for (int i = 0; i < 3; ++i) th::charge_outside_request("Spender");
        first = queue_->app().send(signature(t::kSpend, Json::array({"shared", 5})));
        second = queue_->app().send(signature(t::kSpend, Json::array({"shared", 5})));
    }
    const auto a = wait_result(first);
    const auto b = wait_result(second);
    ASSERT_TRUE(a && b);
    // 3 + 5 + 5 asked of a budget of 10: the first task finishes, the second is stopped after 2.
    ASSERT_TRUE(a->succeeded) << a->error;
    ASSERT_FALSE(b->succeeded);
    EXPECT_EQ(b->error, "Spender was asked more than 10 times for one call, the limit set by "
                            "VESK_MAX_CALL_REQUESTS; the call was stopped.");
    const std::vector<Json> stopped_after{Json{{"charged", 2}}};
    EXPECT_EQ(queue_->effects("shared"), stopped_after);
    {
        // The call itself is held to the shared count from then on.
        const th::CallBudgetScope call(budget);
        EXPECT_THROW(th::charge_outside_request("Spender"), vesk_core::OutsideAnswerError);
    }
    const auto keys = queue_->command({"KEYS", queue_->prefix() + ":budget:*"});
    ASSERT_EQ(keys.elements.size(), 1u);
    // 3 + 5 + 3 (the refused one counted) + 1, the call's own refused request.
    EXPECT_EQ(queue_->command({"HGET", keys.elements[0].str, "requests"}).str, "12");
    EXPECT_GT(queue_->command({"PTTL", keys.elements[0].str}).integer, 0);

    // A task queued outside any call has a budget of its own.
    const auto alone = wait_result(queue_->app().send(signature(t::kSpend, Json::array({"alone", 5}))));
    ASSERT_TRUE(alone && alone->succeeded) << (alone ? alone->error : "");
    EXPECT_EQ(alone->value, 5);
}

TEST_F(RedisTasks, AWorkersTasksHoldTheirBytesInTheWorkersOwnBudget) {
    namespace th = vesk_core::threading;
    auto process = std::make_shared<th::ServerBudget>(std::size_t{16} << 20, std::chrono::milliseconds(0));
    queue_->start_worker(2, th::CallLimits{10, std::size_t{64} << 20, std::size_t{64} << 20, process});
    const std::string first = queue_->app().send(signature(t::kHold, Json::array({12, 600})));
    const std::string second = queue_->app().send(signature(t::kHold, Json::array({12, 600})));
    const auto a = wait_result(first);
    const auto b = wait_result(second);
    ASSERT_TRUE(a && b);
    // Two tasks of 12 MiB at once in a worker of 16 MiB: one runs, the other is failed as
    // a task stopped by its budget is, and nothing stays held.
    EXPECT_NE(a->succeeded, b->succeeded);
    const auto& refused = a->succeeded ? *b : *a;
    EXPECT_EQ(refused.error, "The server holds as much memory for the calls in flight as VESK_MAX_SERVER_BYTES "
                             "allows (16777216 bytes), so the call was stopped; try again in 1 s.");
    EXPECT_TRUE(vesk_test::wait_until([&] { return process->held() == 0; }, 5s));
    const auto later = wait_result(queue_->app().send(signature(t::kHold, Json::array({12, 0}))));
    ASSERT_TRUE(later && later->succeeded) << "the bytes came back: " << (later ? later->error : "");
}

// A server that accepts connections and never answers: the worker check must still
// come back within its bound instead of holding the request.
TEST(RedisPing, StaysWithinItsBoundWhenRedisDoesNotAnswer) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(fd, 16), 0);
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string url = "redis://127.0.0.1:" + std::to_string(ntohs(address.sin_port));

    vesk_core::tasks::TaskSettings settings;
    vesk_core::tasks::RedisEngine engine(vesk_core::redis::RedisPool::create(url), settings);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(engine.ping(700ms), vesk_core::redis::RedisError);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    close(fd);
}

}  // namespace
