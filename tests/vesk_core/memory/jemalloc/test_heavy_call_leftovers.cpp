// What a heavy call leaves in the heavy-work arena once it has ended: nothing. Whatever
// outlives it (the connection a pool keeps, a thread it started, a task it queued) is built
// outside the arena, so that the arena can be destroyed and made anew. A place that builds
// long-lived state inside the heavy call leaves blocks there, and fails these tests.
//
// Each road runs on fresh objects (a new pool, a new task engine), so that what it keeps
// is made by the heavy call itself and not by an earlier test. Where jemalloc is this
// program's malloc (a release tree) every allocation is counted; under the sanitizers'
// malloc only what is allocated through jemalloc's own calls (curl's memory).
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/http_client/http_client.hpp"
#include "vesk_core/memory/heavy_work_arena.hpp"
#include "vesk_core/memory/jemalloc_control.hpp"
#include "vesk_core/tasks/local_engine.hpp"
#include "vesk_core/tasks/task_app.hpp"
#include "vesk_core/tasks/task_registry.hpp"
#include "vesk_server_plugins/sql/database/connection_pool.hpp"
#include "vesk_server_plugins/sql/database/dialect.hpp"
#include "vesk_server_plugins/sql/database/statement.hpp"

#include "fakes/github_server.hpp"
#include "support/services_env.hpp"

// Named: this program is built in one unity batch beside the arena's own tests.
namespace heavy_call_leftovers_test {

using namespace std::chrono_literals;
using vesk_core::memory::HeavyWorkArena;
using vesk_core::memory::HeavyWorkArenas;
using vesk_core::memory::jemalloc_read;

// The tests look themselves; the watcher's first look would come after they end.
constexpr std::chrono::milliseconds kNoWatcher = std::chrono::hours(1);

std::optional<unsigned> thread_arena() { return jemalloc_read<unsigned>("thread.arena"); }

std::size_t arena_allocated(unsigned index) {
    vesk_core::memory::jemalloc_refresh_figures();
    const std::string arena = "stats.arenas." + std::to_string(index) + ".";
    return jemalloc_read<std::size_t>((arena + "small.allocated").c_str()).value_or(0) +
           jemalloc_read<std::size_t>((arena + "large.allocated").c_str()).value_or(0);
}

// Runs `call` as a heavy call on this thread; the heavy-work arena it used.
template <class Call>
unsigned run_heavy(HeavyWorkArenas& arenas, Call&& call) {
    const HeavyWorkArena scope(arenas);
    const std::optional<unsigned> heavy = thread_arena();
    call();
    return heavy.value_or(0);
}

// Whether the arena can be renewed: nothing of it in use, seen still by two looks in a row
// (a renewal worth of 0 renews any empty arena). Blocks this thread freed wait in its cache
// and count as in use, so the cache is emptied first.
::testing::AssertionResult renewable(HeavyWorkArenas& arenas, unsigned heavy) {
    mallctl("thread.tcache.flush", nullptr, nullptr, nullptr, 0);
    const std::size_t left = arena_allocated(heavy);
    for (int look = 0; look < 3; ++look) {
        if (arenas.tend()) return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << left << " bytes of what the heavy call made are still in arena " << heavy;
}

class HeavyCallLeftovers : public ::testing::Test {
protected:
    void SetUp() override {
        if (!vesk_core::memory::jemalloc_runs()) GTEST_SKIP() << "jemalloc is not linked";
    }
    HeavyWorkArenas arenas_{0, kNoWatcher};
};

// A query of several hundred kB: the pool keeps the connection it opened, with what the
// client library keeps for it, for the next call.
TEST_F(HeavyCallLeftovers, AHeavySqlCallLeavesTheArenaRenewable) {
    namespace db = vesk_server_plugins::sql::database;
    struct Server {
        const char* variable;
        const char* query;
    };
    const Server servers[] = {
        {"VESK_TEST_POSTGRES_URL", "SELECT repeat('x', 1000) AS text FROM generate_series(1, 900)"},
        {"VESK_TEST_MYSQL_URL", "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 900) "
                                "SELECT REPEAT('x', 1000) AS text FROM n"},
    };
    for (const Server& server : servers) {
        SCOPED_TRACE(server.variable);
        const std::optional<std::string> url = vesk_test::service_url(server.variable);
        if (!url) {
            if (std::getenv("VESK_TEST_REQUIRE_SERVICES")) FAIL() << server.variable << " unset";
            GTEST_SKIP() << server.variable << " is not set";
        }
        const db::ConnectionTarget target = db::parse_connection_target(*url);
        const db::ParsedStatement statement = db::parse_statement(server.query, target.dialect);
        db::ConnectionPools pools{db::SqlSettings{}};
        const unsigned heavy = run_heavy(arenas_, [&] {
            auto lease = pools.acquire(*url, target);
            EXPECT_GT(lease->run(statement, nullptr).rows_text.size(), std::size_t{900'000});
        });
        EXPECT_EQ(pools.counts().idle, 1U);
        EXPECT_TRUE(renewable(arenas_, heavy));
    }
}

// A page of 100 issues read from GitHub: the outbound pool keeps the connection.
TEST_F(HeavyCallLeftovers, AHeavyGithubCallLeavesTheArenaRenewable) {
    vesk_test::FakeGithubServer github;
    github.add_repository("octo", "hello");
    github.add_issues("octo", "hello", 100);
    const std::string authorization = "Bearer " + github.issue_token("octo");
    const unsigned heavy = run_heavy(arenas_, [&] {
        const auto answer = vesk_core::http_client::send(
            {.url = github.base_url() + "/repos/octo/hello/issues?per_page=100",
             .headers = {{"Authorization", authorization}},
             .ca_file = github.ca_file()});
        ASSERT_EQ(answer.status, 200);
        EXPECT_EQ(vesk_core::Json::parse(answer.body).size(), 100U);
    });
    EXPECT_TRUE(renewable(arenas_, heavy));
}

constexpr const char* kEchoTask = "tests.heavy_call_leftovers.echo";
const vesk_core::tasks::TaskRegistrar echo_task{{
    .name = kEchoTask,
    .parameters = {"text"},
    .options = {.max_retries = 0},
    .body = [](vesk_core::tasks::Task&, const vesk_core::Json& arguments) -> vesk_core::Json {
        return arguments.at("text").get<std::string>().size();
    },
}};

// A task queued by the call runs after it: its message, the queue it waits in and the
// engine's threads (started by the first task) outlive the call.
TEST_F(HeavyCallLeftovers, AQueuedTaskLeavesTheArenaRenewable) {
    vesk_core::tasks::TaskApp app(std::make_shared<vesk_core::ConfigService>(),
                                  vesk_core::cache::CacheService::in_memory(),
                                  std::make_unique<vesk_core::tasks::LocalEngine>(2));
    std::string id(64, ' ');  // the test's own copy of the id, made outside the heavy call
    const unsigned heavy = run_heavy(arenas_, [&] {
        const std::string sent =
            app.send(vesk_core::tasks::signature(kEchoTask, vesk_core::Json::array({std::string(100'000, 'x')})));
        id.assign(sent.data(), sent.size());
    });
    std::optional<vesk_core::tasks::TaskResult> result;
    for (int wait = 0; wait < 500 && !result; ++wait) {
        std::this_thread::sleep_for(10ms);
        result = app.result(id);
    }
    ASSERT_TRUE(result);
    EXPECT_EQ(result->value, 100'000);
    EXPECT_TRUE(renewable(arenas_, heavy));
}

}  // namespace heavy_call_leftovers_test
