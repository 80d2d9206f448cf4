// The Redis task queue end to end: empty tasks per second through four worker
// processes, and the time of one task from send to finish.
//
//   scripts/bench tasks
//   VESK_BENCH_REDIS_URL=redis://127.0.0.1:6379/0 build/bench/bench/bench_tasks
//
// The workers are forked from this program before anything else starts, so they know
// the benchmark's tasks. Keys live under a fresh prefix and are removed at the end.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <thread>

#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_core/log/log.hpp"
#include "vesk_core/tasks/redis_engine.hpp"
#include "vesk_core/tasks/redis_worker.hpp"
#include "vesk_core/tasks/task_app.hpp"
#include "vesk_core/tasks/task_registry.hpp"

namespace {

using vesk_core::Json;
namespace tasks = vesk_core::tasks;

constexpr int kWorkers = 4;
std::string g_url;     // set once in main, before the benchmarks run
std::string g_prefix;

const tasks::TaskRegistrar empty_task{{.name = "bench.empty",
                                       .parameters = {},
                                       .options = {},
                                       .body = [](tasks::Task&, const Json&) -> Json { return nullptr; }}};

// Pushes onto a list the sender waits on with BLPOP, so the finish is seen at once.
const tasks::TaskRegistrar signal_task{
    {.name = "bench.signal",
     .parameters = {"list"},
     .options = {},
     .body = [](tasks::Task& task, const Json& args) -> Json {
         thread_local std::unique_ptr<vesk_core::redis::RedisConnection> connection;
         if (!connection || connection->broken()) {
             const auto url = task.app().config_service()->get_string("VESK_REDIS_URL", "");
             connection = std::make_unique<vesk_core::redis::RedisConnection>(vesk_core::redis::RedisUrl::parse(url),
                                                                               std::chrono::seconds(5));
         }
         connection->command({"RPUSH", args["list"].get<std::string>(), "1"});
         return nullptr;
     }}};

std::shared_ptr<vesk_core::ConfigService> make_config() {
    auto config = std::make_shared<vesk_core::ConfigService>();
    config->set_override("VESK_REDIS_URL", g_url);
    config->set_override("VESK_TASK_PREFIX", g_prefix);
    return config;
}

std::shared_ptr<tasks::TaskApp> make_app(std::size_t pool_size) {
    auto config = make_config();
    const auto settings = tasks::TaskSettings::from_config(*config);
    return std::make_shared<tasks::TaskApp>(
        config, vesk_core::cache::CacheService::redis(g_url),
        std::make_unique<tasks::RedisEngine>(vesk_core::redis::RedisPool::create(g_url, pool_size), settings));
}

[[noreturn]] void run_worker() {
    auto app = make_app(2);
    const auto settings = tasks::TaskSettings::from_config(*app->config_service());
    tasks::RedisWorker worker(*app, vesk_core::redis::RedisUrl::parse(g_url), tasks::RedisTaskKeys(g_prefix),
                              tasks::WorkerOptions::from_settings(settings, 1));
    worker.run();
    _exit(0);
}

vesk_core::redis::RedisConnection connect() {
    return vesk_core::redis::RedisConnection(vesk_core::redis::RedisUrl::parse(g_url), std::chrono::seconds(10));
}

bool queue_drained(vesk_core::redis::RedisConnection& connection, const tasks::RedisTaskKeys& keys) {
    if (connection.command({"XLEN", keys.stream()}).integer != 0) return false;
    const auto pending = connection.command({"XPENDING", keys.stream(), keys.group()});
    return pending.is_error() || pending.elements.empty() || pending.elements[0].integer == 0;
}

// Each iteration sends a batch of empty tasks from 4 threads and waits until the four
// workers have run and acknowledged every one of them.
void BM_EmptyTasksThroughFourWorkers(benchmark::State& state) {
    const int batch = static_cast<int>(state.range(0));
    auto app = make_app(8);
    const tasks::RedisTaskKeys keys(g_prefix);
    auto connection = connect();
    for (auto _ : state) {
        std::vector<std::thread> senders;
        for (int s = 0; s < 4; ++s) {
            senders.emplace_back([&] {
                for (int i = 0; i < batch / 4; ++i) app->send(tasks::signature("bench.empty"));
            });
        }
        for (auto& sender : senders) sender.join();
        while (!queue_drained(connection, keys)) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    state.SetItemsProcessed(state.iterations() * (batch / 4) * 4);
}
BENCHMARK(BM_EmptyTasksThroughFourWorkers)->Arg(4000)->Unit(benchmark::kMillisecond)->UseRealTime();

// One task at a time: from send until the worker has run it.
void BM_OneTaskSendToFinish(benchmark::State& state) {
    auto app = make_app(2);
    auto connection = connect();
    const std::string list = g_prefix + ":bench:done";
    for (auto _ : state) {
        app->send(tasks::signature("bench.signal", Json::array({list})));
        connection.command({"BLPOP", list, "5"});
    }
}
BENCHMARK(BM_OneTaskSendToFinish)->Unit(benchmark::kMicrosecond)->UseRealTime();

void remove_keys() {
    auto connection = connect();
    std::string cursor = "0";
    do {
        const auto reply = connection.command({"SCAN", cursor, "MATCH", g_prefix + ":*", "COUNT", "1000"});
        cursor = reply.elements.at(0).str;
        std::vector<std::string> del{"DEL"};
        for (const auto& key : reply.elements.at(1).elements) del.push_back(key.str);
        if (del.size() > 1) connection.command(del);
    } while (cursor != "0");
}

}  // namespace

int main(int argc, char** argv) {
    const char* url = std::getenv("VESK_BENCH_REDIS_URL");
    if (url == nullptr || *url == '\0') url = std::getenv("VESK_TEST_REDIS_URL");  // what scripts/bench starts
    if (url == nullptr || *url == '\0') {
        std::cerr << "bench_tasks: set VESK_BENCH_REDIS_URL to a Redis server on loopback to run it\n";
        return 0;
    }
    g_url = url;
    g_prefix = "bench:" + tasks::new_task_id();
    if (!std::getenv("VESK_LOG_LEVEL")) vesk_core::log::configure("warning");

    std::vector<pid_t> workers;
    for (int i = 0; i < kWorkers; ++i) {
        const pid_t pid = fork();
        if (pid == 0) run_worker();
        workers.push_back(pid);
    }
    {
        auto app = make_app(1);
        while (app->ping(std::chrono::seconds(3)).size() < static_cast<std::size_t>(kWorkers)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    for (const pid_t pid : workers) kill(pid, SIGKILL);
    for (const pid_t pid : workers) waitpid(pid, nullptr, 0);
    remove_keys();
    return 0;
}
