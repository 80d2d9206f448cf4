// The issue search over many repositories on the task queue: the fake GitHub adds
// 100 ms to every call (lookup, two listing pages, one project-details page per
// repository), two `vesk worker` processes at --concurrency 16 run the chord, and the
// time runs from the send to the payload's arrival at a callback receiver. Beside it,
// the same chord for one and for five repositories, and the in-request road (the
// fetches applied one after another, then the aggregation). Every run uses a fresh
// token so nothing comes from the cache.
//
// Then the same searches as a caller makes them: POST /connectors/github/search_issues on
// the plug-in served over HTTP, each run by a new user linked with a new token. The
// worker road (Redis and the two workers) is timed from the POST to the payload at the
// callback receiver; the in-request road (a queue no worker reads, so the route runs the
// tasks itself) to the answer.
//
//   VESK_BENCH_REDIS_URL=redis://127.0.0.1:6379/0 build/dev/bench/bench_github_search
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "served_plugin.hpp"

#include "fakes/callback_receiver.hpp"
#include "fakes/github_server.hpp"
#include "support/child_processes.hpp"
#include "support/temp_dir.hpp"
#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_core/store/third_party_integration_service.hpp"
#include "vesk_core/tasks/make_task_app.hpp"
#include "vesk_core/tasks/task_app.hpp"
#include "vesk_core/tasks/task_message.hpp"
#include "vesk_core/tasks/task_registry.hpp"
#include "vesk_server_plugins/github/helper/token_digest.hpp"
#include "vesk_server_plugins/github/tasks/search_issues_task.hpp"

namespace {

using vesk_core::Json;
using namespace std::chrono_literals;
namespace issues = vesk_server_plugins::github::tasks::search_issues_task;
namespace search = vesk_server_plugins::github::tasks;

struct SearchBench {
    SearchBench() : config(std::make_shared<vesk_core::ConfigService>()) {
        const char* url = std::getenv("VESK_BENCH_REDIS_URL");
        if (!url) throw std::runtime_error("VESK_BENCH_REDIS_URL is not set");
        const std::string prefix = "bench:" + vesk_core::tasks::new_task_id();
        for (const auto& [key, value] : github.settings()) config->set_override(key, value);
        config->set_override("VESK_DATA_DIR", data.str());
        config->set_override("VESK_REDIS_URL", url);
        config->set_override("VESK_TASK_PREFIX", prefix);
        cache = vesk_core::cache::CacheService::redis(url);
        app = vesk_core::tasks::make_task_app(config, cache);
        github.add_user("octocat", 1);
        // 150 issues: two listing pages of 100; one GraphQL page of project details. The
        // owner is new each run: the fake's tokens repeat between runs, and the cache
        // entries of an earlier run would answer.
        for (int r = 0; r < 20; ++r) {
            const std::string name = "repo" + std::to_string(r);
            github.add_repository(owner, name);
            for (int i = 1; i <= 150; ++i) {
                github.listings().add_issue(owner + "/" + name, vesk_test::FakeGithubListings::issue_object(
                                                                    owner + "/" + name, i, "octocat", "2024-03-01T10:00:00Z"));
            }
            github.graphql().add_issues(owner, name, 50);
        }
        github.set_latency(100ms);
        std::map<std::string, std::string> env = github.settings();
        env["VESK_REDIS_URL"] = url;
        env["VESK_TASK_PREFIX"] = prefix;
        for (int w = 0; w < 2; ++w) {
            workers.push_back(std::make_unique<vesk_test::ChildProcess>(
                VESK_BINARY, std::vector<std::string>{"worker", "--concurrency", "16", "--data-dir", data.str()}, env,
                logs.str() + "/worker" + std::to_string(w) + ".log"));
        }
        if (!vesk_test::wait_until([&] { return app->ping(1s).size() >= 2; }, 30s)) throw std::runtime_error("no workers");

        // The served plug-in shares the Redis cache (the workers read the hand-off there)
        // and the data folder (the key that seals it).
        std::map<std::string, std::string> served_settings = github.settings();
        served_settings["VESK_DATA_DIR"] = data.str();
        served = std::make_unique<vesk_bench::ServedPlugin>("github", served_settings, vesk_bench::Transports::http, cache);
        // No worker reads this queue, so the route takes the in-request road.
        auto lone_config = std::make_shared<vesk_core::ConfigService>();
        for (const auto& [key, value] : github.settings()) lone_config->set_override(key, value);
        lone_config->set_override("VESK_DATA_DIR", data.str());
        lone_config->set_override("VESK_REDIS_URL", url);
        lone_config->set_override("VESK_TASK_PREFIX", prefix + ":no-workers");
        lone_app = vesk_core::tasks::make_task_app(lone_config, cache);
        vesk_core::tasks::TaskRegistry::instance().set_current_app(app);
    }

    std::vector<vesk_core::tasks::Signature> header(int repositories, std::string& digest) {
        const std::string token = github.issue_token("octocat");
        digest = vesk_server_plugins::github::helper::token_digest(token);
        const std::string key = issues::create_search_issue_auth_key(digest, search::dispatch_time_text());
        search::save_search_token(*cache, *config, key, token, 3600s);
        std::vector<vesk_core::tasks::Signature> out;
        for (int r = 0; r < repositories; ++r) {
            out.push_back(issues::fetch_repo_issues_signature(key, digest, owner + "/repo" + std::to_string(r), Json::object(), true));
        }
        return out;
    }

    // A new user of the served plug-in, linked to GitHub with a new token.
    vesk_bench::BenchUser linked_user() {
        auto user = served->new_user("bench-" + vesk_core::tasks::new_task_id().substr(0, 8) + "@example.com");
        vesk_core::store::ThirdPartyIntegrationAuth record;
        record.client_id = user.client_id;
        record.user_id = user.user_id;
        record.connector = "github";
        record.user_identifier = "octocat";
        record.auth_string = github.issue_token("octocat");
        served->store().third_party_integration_service->create_integration(record);
        return user;
    }

    Json route_body(int repositories, const Json& callback_urls) const {
        Json names = Json::array();
        for (int r = 0; r < repositories; ++r) names.push_back(owner + "/repo" + std::to_string(r));
        Json body{{"repositories", names},
                  {"fields", Json::array({"repository", "number", "creator", "assignee", "project_details"})},
                  {"summarize", true}};
        if (!callback_urls.is_null()) body["callback_urls"] = callback_urls;
        return body;
    }

    std::string owner = "bench" + vesk_core::tasks::new_task_id().substr(0, 8);
    vesk_test::FakeGithubServer github;
    vesk_test::TempDir data;
    vesk_test::TempDir logs;
    std::shared_ptr<vesk_core::ConfigService> config;
    std::shared_ptr<vesk_core::cache::CacheService> cache;
    std::shared_ptr<vesk_core::tasks::TaskApp> app;
    std::shared_ptr<vesk_core::tasks::TaskApp> lone_app;
    std::vector<std::unique_ptr<vesk_test::ChildProcess>> workers;
    vesk_test::CallbackReceiver receiver;
    std::unique_ptr<vesk_bench::ServedPlugin> served;
};

SearchBench& bench() {
    static SearchBench instance;
    return instance;
}

const Json kFields = Json::array({"repository", "number", "creator", "assignee", "project_details"});

void BM_IssueSearchChord(benchmark::State& state) {
    auto& b = bench();
    const int repositories = static_cast<int>(state.range(0));
    int run = 0;
    for (auto _ : state) {
        std::string digest;
        auto header = b.header(repositories, digest);
        const std::string path = "/chord" + std::to_string(repositories) + "-" + std::to_string(run++);
        const auto start = std::chrono::steady_clock::now();
        b.app->chord(header, issues::process_repo_issues_signature(kFields, Json::object(), true, Json::array({b.receiver.url(path)})));
        if (!b.receiver.wait_for(1, 120s, path)) state.SkipWithError("no payload arrived");
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_IssueSearchChord)->Arg(1)->Arg(5)->Arg(20)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_IssueSearchInRequest(benchmark::State& state) {
    auto& b = bench();
    for (auto _ : state) {
        std::string digest;
        auto header = b.header(20, digest);
        const auto start = std::chrono::steady_clock::now();
        Json results = Json::array();
        for (const auto& signature : header) results.push_back(b.app->apply(signature));
        benchmark::DoNotOptimize(b.app->apply(issues::process_repo_issues_signature(results, kFields, Json::object(), true, nullptr)));
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_IssueSearchInRequest)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_IssueSearchRouteWorkers(benchmark::State& state) {
    auto& b = bench();
    vesk_core::tasks::TaskRegistry::instance().set_current_app(b.app);
    const int repositories = static_cast<int>(state.range(0));
    auto client = std::move(b.served->clients(1).front());
    int run = 0;
    for (auto _ : state) {
        const auto user = b.linked_user();
        const std::string path = "/route" + std::to_string(repositories) + "-" + std::to_string(run++);
        const std::string body = b.route_body(repositories, Json::array({b.receiver.url(path)})).dump();
        const auto start = std::chrono::steady_clock::now();
        const auto answer = client->Post("/connectors/github/search_issues", user.headers, body, "application/json");
        if (!answer || answer->status != 200) {
            state.SkipWithError("the route refused the search");
            break;
        }
        if (!b.receiver.wait_for(1, 120s, path)) state.SkipWithError("no payload arrived");
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_IssueSearchRouteWorkers)->Arg(1)->Arg(5)->Arg(20)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_IssueSearchRouteInRequest(benchmark::State& state) {
    auto& b = bench();
    vesk_core::tasks::TaskRegistry::instance().set_current_app(b.lone_app);
    auto client = std::move(b.served->clients(1).front());
    for (auto _ : state) {
        const auto user = b.linked_user();
        const std::string body = b.route_body(20, nullptr).dump();
        const auto start = std::chrono::steady_clock::now();
        const auto answer = client->Post("/connectors/github/search_issues", user.headers, body, "application/json");
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!answer || answer->status != 200 || Json::parse(answer->body)["meta"]["total"] != 20 * 150) {
            state.SkipWithError("the in-request search did not answer every issue");
        }
    }
    vesk_core::tasks::TaskRegistry::instance().set_current_app(b.app);
}
BENCHMARK(BM_IssueSearchRouteInRequest)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
