// The commit search's chord against the fake GitHub answering every call 100 ms late:
// 20 repositories of three pull requests each on the task queue, one repository alone,
// and the in-request road (the same collection run repository after repository), each
// timed from the dispatch to the callback's arrival (the in-request road: to its answer).
//
//   build/bench/bench/bench_commit_chord
//
// The queue is the in-process engine with enough threads for every member at once, as
// workers with that much concurrency would run them.
#include <benchmark/benchmark.h>

#include <iostream>
#include <memory>

#include "fakes/callback_receiver.hpp"
#include "fakes/github_server.hpp"
#include "support/temp_dir.hpp"
#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_core/log/log.hpp"
#include "vesk_core/tasks/local_engine.hpp"
#include "vesk_core/tasks/task_app.hpp"
#include "vesk_server_plugins/auth/bearer.hpp"
#include "vesk_server_plugins/common/callback_cache.hpp"
#include "vesk_server_plugins/github/helper/token_digest.hpp"
#include "vesk_server_plugins/github/tasks/get_all_pr_commits_task.hpp"
#include "vesk_server_plugins/github/utils/commit.hpp"

namespace {

using vesk_core::Json;
using namespace std::chrono_literals;
namespace commit_tasks = vesk_server_plugins::github::tasks::get_all_pr_commits_task;

struct Stage {
    Stage() : config(std::make_shared<vesk_core::ConfigService>()) {
        for (const auto& [key, value] : github.settings()) config->set_override(key, value);
        config->set_override("VESK_DATA_DIR", data.str());
        github.add_user("alice", 1);
        token = github.issue_token("alice");
        for (int r = 0; r < 20; ++r) {
            const std::string name = "repo" + std::to_string(r);
            github.add_repository("acme", name);
            const std::string full = "acme/" + name;
            for (int pr = 1; pr <= 3; ++pr) {
                const std::string sha = full + "-" + std::to_string(pr);
                github.pull_commits().add_pull_request(
                    full, pr, "open", "alice", "2024-03-0" + std::to_string(pr),
                    {vesk_test::FakeGithubPullCommits::commit_item(sha + "a", "alice", "Alice"),
                     vesk_test::FakeGithubPullCommits::commit_item(sha + "b", "alice", "Alice")});
            }
            repositories.push_back(full);
        }
        github.set_latency(100ms);
    }

    vesk_test::FakeGithubServer github{vesk_test::FakeGithubOptions{.tls = false, .keep_alive = true, .record = false, .threads = 48}};
    vesk_test::TempDir data;
    std::shared_ptr<vesk_core::ConfigService> config;
    std::string token;
    std::vector<std::string> repositories;
};

Stage& stage() {
    static Stage s;
    return s;
}

// A fresh cache and queue, so nothing is answered from an earlier iteration.
std::shared_ptr<vesk_core::tasks::TaskApp> fresh_app() {
    return std::make_shared<vesk_core::tasks::TaskApp>(stage().config, vesk_core::cache::CacheService::in_memory(),
                                                       std::make_unique<vesk_core::tasks::LocalEngine>(24));
}

void chord_over(benchmark::State& state, std::size_t count) {
    auto& s = stage();
    const std::vector<std::string> repos(s.repositories.begin(), s.repositories.begin() + static_cast<long>(count));
    const vesk_server_plugins::auth::BearerTokenAuthentication credential(s.token);
    const std::string digest = vesk_server_plugins::github::helper::token_digest(s.token);
    const commit_tasks::SearchFilters filters;
    vesk_test::CallbackReceiver receiver;
    for (auto _ : state) {
        auto app = fresh_app();
        const auto& cache = *app->cache_service();
        vesk_server_plugins::common::save_callback_urls(
            cache, vesk_server_plugins::github::utils::generate_search_commit_key(digest, repos, filters), {receiver.url("/done")});
        const std::size_t before = receiver.received("/done").size();
        const auto start = std::chrono::steady_clock::now();
        commit_tasks::save_commit_search_credential(cache, *s.config, "bench", credential);
        app->send(commit_tasks::commit_chord_signature("bench", repos, commit_tasks::filters_to_json(filters), false));
        if (!receiver.wait_for(before + 1, 120s, "/done")) {
            state.SkipWithError("no callback came");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        const Json body = Json::parse(receiver.received("/done").back().body);
        state.counters["commits"] = body["data"][0]["total_commits"].get<double>();
    }
}

void BM_CommitChordTwentyRepositories(benchmark::State& state) { chord_over(state, 20); }
void BM_CommitChordOneRepository(benchmark::State& state) { chord_over(state, 1); }

void BM_CommitSearchInRequestTwentyRepositories(benchmark::State& state) {
    auto& s = stage();
    const vesk_server_plugins::auth::BearerTokenAuthentication credential(s.token);
    const std::string digest = vesk_server_plugins::github::helper::token_digest(s.token);
    const commit_tasks::SearchFilters filters;
    for (auto _ : state) {
        auto app = fresh_app();
        const auto& cache = *app->cache_service();
        const auto start = std::chrono::steady_clock::now();
        commit_tasks::save_commit_search_credential(cache, *s.config, "bench", credential);
        for (const auto& repository : s.repositories) {
            app->apply(commit_tasks::commit_collection_signature("bench", repository, commit_tasks::filters_to_json(filters)));
        }
        const auto answer = commit_tasks::gather_commit_answer(cache, digest, s.repositories, filters, false);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        state.counters["commits"] = answer.first["total_commits"].get<double>();
    }
}

BENCHMARK(BM_CommitChordOneRepository)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CommitChordTwentyRepositories)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CommitSearchInRequestTwentyRepositories)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    vesk_core::log::configure("warning");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
