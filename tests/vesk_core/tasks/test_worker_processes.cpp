// Real worker processes: the test worker program is the `vesk worker` command with the
// tests' tasks linked in.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>

#include "support/services_env.hpp"
#include "vesk_core/exception.hpp"
#include "support/child_processes.hpp"
#include "fakes/callback_receiver.hpp"
#include "support_redis_queue.hpp"
#include "support_test_tasks.hpp"
#include "vesk_core/threading/call_budget.hpp"

namespace {

using namespace std::chrono_literals;
using vesk_core::Json;
using vesk_core::tasks::signature;
namespace t = vesk_test::tasks;

const std::string kWorkerProgram = VESK_TEST_TASK_WORKER;

// Gives each test a queue and a directory for worker logs. Tests hold their workers in local
// variables, so these are destroyed before the queue and the directory they use.
class WorkerProcesses : public ::testing::Test {
protected:
    void SetUp() override {
        std::string url;
        VESK_REQUIRE_SERVICE("VESK_TEST_REDIS_URL", url);
        queue_ = std::make_unique<vesk_test::RedisQueue>(url);
    }

    // The name only picks the log file, so workers of one test need different names. The caller
    // owns the process and must keep the pointer for as long as the worker should live.
    std::unique_ptr<vesk_test::ChildProcess> spawn_worker(const std::string& name, int concurrency = 1) {
        return std::make_unique<vesk_test::ChildProcess>(
            kWorkerProgram, std::vector<std::string>{"worker", "--concurrency", std::to_string(concurrency)},
            queue_->worker_env(), logs_.str() + "/" + name + ".log");
    }

    // Asks for exactly this many answers, not at least this many, so an extra worker on the queue
    // makes the wait fail too. Tests call it before sending, so that the workers they rely on are
    // already up.
    bool wait_for_workers(std::size_t count) {
        return vesk_test::wait_until([&] { return queue_->app().ping(3s).size() == count; }, 20s);
    }

    std::optional<vesk_core::tasks::TaskResult> wait_result(const std::string& id, std::chrono::milliseconds limit) {
        std::optional<vesk_core::tasks::TaskResult> result;
        // The lambda stores each answer in result and tests it in one step. The outcome of the
        // wait can be dropped, because a timeout leaves result empty; callers must check it before
        // use.
        vesk_test::wait_until([&] { return (result = queue_->app().result(id)).has_value(); }, limit);
        return result;
    }

    vesk_test::TempDir logs_;
    std::unique_ptr<vesk_test::RedisQueue> queue_;
};

TEST_F(WorkerProcesses, ATaskWhoseWorkerIsKilledCompletesOnceOnTheOther) {
    // Keyed by pid, since the task reports the pid it runs in and the test must find that worker
    // to kill it.
    std::map<pid_t, std::unique_ptr<vesk_test::ChildProcess>> workers;
    for (const char* name : {"a", "b"}) {
        auto worker = spawn_worker(name);
        // std::move is only a cast here: the pointer is emptied by the assignment itself, after
        // pid() has been read for the key.
        workers[worker->pid()] = std::move(worker);
    }
    ASSERT_TRUE(wait_for_workers(2));

    const std::string id = queue_->app().send(signature(t::kSlow, Json::array({"slow", 1500})));
    // The effect shows that a worker has started the task. Killing one earlier could hit a worker
    // that had not taken it, and nothing would have to be recovered.
    ASSERT_TRUE(vesk_test::wait_until([&] { return !queue_->effects("slow").empty(); }, 10s));
    const pid_t first = queue_->effects("slow")[0]["started"].get<pid_t>();
    ASSERT_TRUE(workers.count(first));
    // SIGKILL cannot be caught, so the worker gets no chance to finish the task, hand it back or
    // acknowledge it.
    workers[first]->kill(SIGKILL);
    workers[first]->wait(5s);

    // The limit has to cover both the takeover by the other worker and a complete second run.
    const auto result = wait_result(id, 20s);
    ASSERT_TRUE(result) << "the task never finished";
    ASSERT_TRUE(result->succeeded) << result->error;
    const pid_t second = result->value.get<pid_t>();
    EXPECT_NE(second, first);
    EXPECT_TRUE(workers.count(second));
    const auto starts = queue_->effects("slow");
    // Two starts but one result: the task itself may run again after a crash, and only its
    // completion is single.
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[1]["started"], second);
    // Polled rather than read once, so that a cleanup trailing the recorded result does not fail
    // the test. Both counts must be zero: nothing left in the stream and nothing delivered but
    // unacknowledged.
    EXPECT_TRUE(vesk_test::wait_until([&] { return queue_->stream_length() == 0 && queue_->pending() == 0; }, 5s));
    // Nothing later replaces the one recorded result.
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(queue_->app().result(id)->value, second);
    EXPECT_EQ(queue_->effects("slow").size(), 2u);
}

TEST_F(WorkerProcesses, AChordOfTwentyAcrossTwoWorkersCallsBackOnceInOrder) {
    auto a = spawn_worker("a", 2);
    auto b = spawn_worker("b", 2);
    ASSERT_TRUE(wait_for_workers(2));

    std::vector<vesk_core::tasks::Signature> header;
    // The second argument jumps about between 20 and 79 instead of rising with i: the first four
    // members get 20, 57, 34 and 71. As 37 and 60 share no factor, all twenty differ.
    for (int i = 0; i < 20; ++i) header.push_back(signature(t::kSquare, Json::array({i, 20 + (i * 37) % 60, "members"})));
    queue_->app().chord(header, signature(t::kCollect, Json::array({"chord20"})));

    ASSERT_TRUE(vesk_test::wait_until([&] { return !queue_->effects("chord20").empty(); }, 20s));
    // Gives a second callback time to show up before the calls are counted.
    std::this_thread::sleep_for(500ms);
    const auto calls = queue_->effects("chord20");
    ASSERT_EQ(calls.size(), 1u);
    Json expected = Json::array();
    for (int i = 0; i < 20; ++i) expected.push_back(i * i);
    // The squares must stand in header order, 0, 1, 4 up to 361, whatever order the members
    // finished in.
    EXPECT_EQ(calls[0]["results"], expected);
    std::set<pid_t> ran_on;
    for (const auto& member : queue_->effects("members")) ran_on.insert(member["pid"].get<pid_t>());
    // Comparing sets asks that each worker ran at least one member, not that they shared the work
    // evenly.
    EXPECT_EQ(ran_on, (std::set<pid_t>{a->pid(), b->pid()}));
}

TEST_F(WorkerProcesses, StopsCleanlyOnSigtermAndLeavesThePing) {
    auto worker = spawn_worker("a");
    ASSERT_TRUE(wait_for_workers(1));
    const std::string id = queue_->app().send(signature(t::kSlow, Json::array({"running", 800})));
    ASSERT_TRUE(vesk_test::wait_until([&] { return !queue_->effects("running").empty(); }, 10s));
    worker->kill(SIGTERM);
    // The running task is finished before the worker goes.
    EXPECT_EQ(worker->wait(10s), 0);
    // Read once, without polling: the result must already be recorded when the process has exited.
    const auto result = queue_->app().result(id);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->succeeded);
    EXPECT_TRUE(queue_->app().ping(3s).empty());
}

// A task still waiting on an outside service when its worker is told to stop is cut
// short after the grace, and nothing about it is acknowledged: another worker runs it.
TEST_F(WorkerProcesses, ATaskCutShortByTheStopIsLeftForAnotherWorker) {
    vesk_test::CallbackReceiver service;
    // The path is held until release(), so the first worker is still inside its request when the
    // signal comes. Declared before the workers, the service also outlives them.
    service.hold("/slow");
    auto first = spawn_worker("a");
    ASSERT_TRUE(wait_for_workers(1));
    const std::string id = queue_->app().send(signature(t::kPost, Json::array({"post", service.url("/slow")})));
    // The request has arrived, so the task is known to be in the middle of its call.
    ASSERT_TRUE(service.wait_for(1, 10s, "/slow"));
    const auto signalled = std::chrono::steady_clock::now();
    first->kill(SIGTERM);
    EXPECT_EQ(first->wait(10s), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, 10s);
    EXPECT_FALSE(queue_->app().result(id));
    // One message is delivered but not acknowledged, which is what lets another worker take it
    // over. With no result and nothing pending, the task would be lost.
    EXPECT_EQ(queue_->pending(), 1);

    // Released before the second worker starts, so that its own request can be answered.
    service.release();
    auto second = spawn_worker("b");
    const auto result = wait_result(id, 20s);
    ASSERT_TRUE(result) << "the task was lost";
    ASSERT_TRUE(result->succeeded) << result->error;
    EXPECT_EQ(result->value, second->pid());
    // One effect from the attempt that was cut short and one from the attempt that finished.
    EXPECT_EQ(queue_->effects("post").size(), 2u);
}

TEST(WorkerCommand, RefusesToStartWithoutRedisOrWithBadOptions) {
    struct Case {
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        int status;
        std::string says;
    };
    // Status 2 goes with a bad command line, status 1 with a bad environment. The last case has a
    // well-formed Redis URL, so the message must be about the result TTL and not about the URL.
    const std::vector<Case> cases = {
        {{"worker"}, {{"VESK_REDIS_URL", ""}}, 1, "VESK_REDIS_URL is not set"},
        {{"worker", "--concurrency", "0"}, {}, 2, "--concurrency takes a whole number from 1 to 256"},
        {{"worker", "--threads", "2"}, {}, 2, "unknown option --threads"},
        {{"worker"}, {{"VESK_REDIS_URL", "http://127.0.0.1:6379"}}, 1, "Redis URL must start with redis://"},
        {{"worker"}, {{"VESK_REDIS_URL", "redis://127.0.0.1:1"}, {"VESK_TASK_RESULT_TTL", "soon"}}, 1,
         "VESK_TASK_RESULT_TTL"},
    };
    for (const auto& c : cases) {
        const auto finished = vesk_test::run_program(VESK_BINARY, c.args, c.env, 20s);
        EXPECT_EQ(finished.status, c.status) << c.says << "\n" << finished.output;
        EXPECT_NE(finished.output.find(c.says), std::string::npos) << finished.output;
    }
}

// Its own redis-server with an append-only file: killed with queued and running
// tasks, then started again; every task still finishes.
TEST(RedisRestart, LosesNoQueuedTask) {
    // Order matters: destruction runs backwards, so the worker goes first, then the queue, the
    // server and last the directory holding their files.
    vesk_test::TempDir dir;
    vesk_test::RedisServer server(dir.str());
    vesk_test::RedisQueue queue(server.url(), 2);
    vesk_test::ChildProcess worker(kWorkerProgram, {"worker", "--concurrency", "2"}, queue.worker_env(),
                                   dir.str() + "/worker.log");
    ASSERT_TRUE(vesk_test::wait_until([&] { return queue.app().ping(3s).size() == 1; }, 20s));

    std::vector<std::string> ids;
    // The tasks touch nothing but the queue, so the outage cannot fail them from inside.
    for (int i = 0; i < 30; ++i) ids.push_back(queue.app().send(signature(t::kSquare, Json::array({i, 100}))));
    // Waiting for the third result puts the kill in the middle of the run, with some tasks done
    // and others still to do.
    ASSERT_TRUE(vesk_test::wait_until([&] { return queue.app().result(ids[2]).has_value(); }, 10s));
    server.kill();
    std::this_thread::sleep_for(1s);
    server.start();

    // Kept outside the lambda so that progress survives from one poll to the next and the failure
    // message can report it.
    std::set<long long> finished;
    ASSERT_TRUE(vesk_test::wait_until(
        [&] {
            for (std::size_t i = 0; i < ids.size(); ++i) {
                if (finished.count(static_cast<long long>(i))) continue;
                std::optional<vesk_core::tasks::TaskResult> result;
                try {
                    result = queue.app().result(ids[i]);
                } catch (const vesk_core::ServiceUnavailable&) {
                    return false;  // Redis still starting again
                }
                // A failed task or a wrong square is never inserted, so it shows up as a timeout
                // with fewer than 30 finished.
                if (result && result->succeeded && result->value == static_cast<long long>(i * i)) {
                    finished.insert(static_cast<long long>(i));
                }
            }
            return finished.size() == ids.size();
        },
        60s))
        << finished.size() << " of 30 finished";
    // The same worker process must live through the outage; finishing the tasks after dying is not
    // possible here, as nothing starts another.
    EXPECT_TRUE(worker.running());
}

// A call whose tasks POST without end in two workers stops at its budget when Redis falters
// mid-call too: paused (every count times out) or killed and started again (every count is
// refused), each worker goes on with at most what remained of the call when it last counted,
// and adds what it sent once Redis answers; one warning per worker.
TEST(SharedBudgetHiccups, HoldTheCallToAtMostTwiceItsRequests) {
    namespace th = vesk_core::threading;
    constexpr std::size_t kLimit = 120;
    vesk_test::TempDir dir;
    vesk_test::RedisServer server(dir.str());
    // Messages stay with their worker through the outage: none is taken over and run twice.
    vesk_test::RedisQueue queue(server.url(), 60);
    vesk_test::CallbackReceiver service;
    auto env = queue.worker_env();
    env["VESK_MAX_CALL_REQUESTS"] = std::to_string(kLimit);
    std::vector<std::unique_ptr<vesk_test::ChildProcess>> workers;
    for (const char* name : {"a", "b"}) {
        workers.push_back(std::make_unique<vesk_test::ChildProcess>(
            kWorkerProgram, std::vector<std::string>{"worker", "--concurrency", "2"}, env,
            dir.str() + "/worker-" + name + ".log"));
    }
    ASSERT_TRUE(vesk_test::wait_until([&] { return queue.app().ping(3s).size() == 2; }, 20s));

    // The requests the call's four tasks (one per worker thread) sent to `path`.
    const auto run = [&](const std::string& path, const std::function<void()>& hiccup) {
        service.hang(path, 40ms);
        std::vector<std::string> ids;
        {
            // The four tasks are sent inside one scope so that they spend one budget. The inner
            // braces end the scope before the hiccup and the waiting.
            const th::CallBudgetScope call(std::make_shared<th::CallBudget>(th::CallLimits{kLimit, 1 << 20}));
            for (int i = 0; i < 4; ++i) {
                // 100000 is far above the limit of 120, so a task can only end by being stopped.
                ids.push_back(queue.app().send(signature(t::kPostMany, Json::array({service.url(path), 100000}))));
            }
        }
        if (hiccup) {
            // With 30 requests received, at most 90 of the 120 are left when the hiccup begins.
            // EXPECT is used because ASSERT macros need a function returning void, and this lambda
            // returns a count.
            EXPECT_TRUE(service.wait_for(30, 20s, path));
            hiccup();
        }
        for (const auto& id : ids) {
            std::optional<vesk_core::tasks::TaskResult> result;
            EXPECT_TRUE(vesk_test::wait_until(
                [&] {
                    try {
                        return (result = queue.app().result(id)).has_value();
                    } catch (const vesk_core::ServiceUnavailable&) {
                        return false;  // Redis starting again
                    }
                },
                60s));
            if (!result) continue;
            EXPECT_FALSE(result->succeeded);
            // The error must name the limit: a task that failed because Redis was away would
            // otherwise pass as stopped by its budget.
            EXPECT_NE(result->error.find("VESK_MAX_CALL_REQUESTS"), std::string::npos) << result->error;
        }
        // Counted where the requests arrive, so the figure does not depend on the Redis counts
        // under test.
        return service.received(path).size();
    };
    const std::size_t steady = run("/steady", nullptr);
    // Exact when nothing fails, which makes it the measure for the disturbed runs.
    EXPECT_EQ(steady, kLimit);
    const std::size_t paused = run("/paused", [&] {
        server.pause();
        std::this_thread::sleep_for(2s);
        server.resume();
    });
    const std::size_t restarted = run("/restarted", [&] {
        server.kill();
        std::this_thread::sleep_for(1s);
        server.start();
    });
    std::printf("requests of one call: %zu steady, %zu with Redis paused, %zu with Redis restarted\n", steady, paused,
                restarted);
    // If both workers last saw 30 requests and each then spent the whole 90 left, 30 + 2 * 90 =
    // 210 would arrive, still under 240.
    EXPECT_LE(paused, 2 * steady);
    EXPECT_LE(restarted, 2 * steady);

    // What was sent meanwhile reached the counts once Redis answered.
    std::size_t counted = 0;
    // Adds up the budget hashes of the three calls so far. This has to come before the run below
    // that deletes the server's data.
    for (const auto& key : queue.command({"KEYS", queue.prefix() + ":budget:*"}).elements) {
        counted += std::stoul(queue.command({"HGET", key.str, "requests"}).str);
    }
    // At least, not equal: a refused request is added to the counts too but never reaches the
    // receiver.
    EXPECT_GE(counted, steady + paused + restarted);
    for (const char* name : {"a", "b"}) {
        std::ifstream log(dir.str() + "/worker-" + name + ".log");
        const std::string text{std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>()};
        std::size_t warnings = 0;
        for (auto at = text.find("could not be counted"); at != std::string::npos;
             at = text.find("could not be counted", at + 1)) {
            ++warnings;
        }
        // Two hiccups have happened by now, so one warning for each is the most a worker may log.
        // The log is read before the last run, which could add another.
        EXPECT_LE(warnings, 2u) << name << ": one per call at most\n" << text.substr(0, 2000);
    }

    // Started again without its data, the call's hash gone: the workers put back the totals
    // they saw instead of spending the limit again from nothing.
    const std::size_t forgotten = run("/forgotten", [&] {
        // Killed before the files go, so the old process cannot write them again. Redis keeps its
        // append-only data in a directory or in a single file depending on its version; removing
        // the one that is absent does nothing.
        server.kill();
        std::filesystem::remove_all(dir.str() + "/appendonlydir");
        std::filesystem::remove(dir.str() + "/appendonly.aof");
        std::this_thread::sleep_for(1s);
        server.start();
    });
    std::printf("requests of one call with Redis started again without its data: %zu\n", forgotten);
    // Counting again from zero could allow a fresh 120 on top of what was already spent, so the
    // usual ceiling must hold here as well.
    EXPECT_LE(forgotten, 2 * steady);
}

}  // namespace
