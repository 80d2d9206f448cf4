// GitHub REST calls against the fake GitHub over loopback TLS (a certificate made for
// the run): send_request_to_github at 1 and 16 calls in flight on reused connections,
// beside the same calls forced onto a fresh TLS connection each, in the same run; and
// the page meta of a middle page (one extra request). Counters: calls/s (items_per_second),
// p99 latency in microseconds and the connections the fake saw per caller.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "fakes/github_server.hpp"
#include "vesk_core/http_client/http_client.hpp"
#include "vesk_server_plugins/auth/bearer.hpp"
#include "vesk_server_plugins/github/helper/connect.hpp"
#include "vesk_server_plugins/github/helper/pagination.hpp"

namespace {

using vesk_core::Json;
namespace gh = vesk_server_plugins::github;

// The members depend on their declaration order: the server starts first, issues the token, and
// the credential is made from that token. The addresses are filled in last, from the running
// server.
struct Fixture {
    Fixture() : github(vesk_test::FakeGithubOptions{true, true, false}), token(github.issue_token("octocat")),
                credential(token) {
        github.add_repository("octokit-fixture-org", "hello-world");
        // At 30 issues a page these make ten pages, so page 5 has pages on both sides.
        github.add_issues("octokit-fixture-org", "paginate-issues", 300);
        addresses.api_url = github.base_url();
        addresses.graphql_url = github.base_url() + "/graphql";
        addresses.ca_file = github.ca_file();
    }
    vesk_test::FakeGithubServer github;
    std::string token;
    vesk_server_plugins::auth::BearerTokenAuthentication credential;
    gh::http::GithubAddresses addresses;
};

// Built on the first call and shared by all threads; the language makes that first construction
// safe when several arrive at once. measure calls it before its loop, so starting the server is
// not timed.
Fixture& fixture() {
    static Fixture instance;
    return instance;
}

// The forced-fresh baseline: the same call with a connection opened and closed for it.
gh::entities::GithubAPIResponse fresh_call(const Fixture& f) {
    // Written out by hand because the call goes to the HTTP client directly, past
    // send_request_to_github.
    vesk_core::http_client::HttpRequest request;
    request.url = f.addresses.api_url + "/repos/octokit-fixture-org/hello-world";
    request.header("Accept", "application/vnd.github+json");
    request.header("X-GitHub-Api-Version", "2022-11-28");
    request.header("Authorization", "Bearer " + f.token);
    request.ca_file = f.addresses.ca_file;
    request.fresh_connection = true;
    const auto response = vesk_core::http_client::send(request);
    // The body is parsed too, so the baseline covers more than the transfer.
    return gh::entities::GithubAPIResponse(Json::parse(response.body), response.status);
}

// Guards `latencies`, into which every thread of a run merges its own samples.
std::mutex latencies_mutex;
std::vector<double> latencies;

// Runs `call` on each benchmark thread and times every call on its own as well as the loop.
// Threads wait for each other at the start of the loop, so thread 0's clearing comes before any
// timed call.
template <class Call>
void measure(benchmark::State& state, Call call) {
    auto& f = fixture();
    if (state.thread_index() == 0) {
        f.github.clear_requests();
        std::lock_guard lock(latencies_mutex);
        latencies.clear();
    }
    // Samples stay local to the thread during the loop, so no lock is taken between calls.
    std::vector<double> mine;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto answer = call(f);
        benchmark::DoNotOptimize(answer);
        mine.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    // Each thread reports its own calls and the library adds them up.
    state.SetItemsProcessed(state.iterations());
    {
        std::lock_guard lock(latencies_mutex);
        latencies.insert(latencies.end(), mine.begin(), mine.end());
    }
    if (state.thread_index() == 0) {
        // Thread 0 reports once every thread has merged (the benchmark joins before).
        std::lock_guard lock(latencies_mutex);
        auto sorted = latencies;
        std::sort(sorted.begin(), sorted.end());
        // The index is rounded down and stays below the size: 200 samples give index 198, a single
        // one gives 0. With no samples the counter is left out.
        if (!sorted.empty()) state.counters["p99_us"] = sorted[static_cast<std::size_t>(sorted.size() * 0.99)];
        // Only thread 0 sets the counters, because the library sums them over the threads. 16
        // connections for 16 callers give 1.
        state.counters["connections_per_caller"] =
            static_cast<double>(f.github.connection_count()) / static_cast<double>(state.threads());
    }
}

void BM_RestCallReused(benchmark::State& state) {
    measure(state, [](const Fixture& f) {
        return gh::helper::send_request_to_github(f.credential, "/repos/octokit-fixture-org/hello-world",
                                                  Json::object(), nullptr, f.addresses);
    });
}
// Callers mostly wait on the socket, which CPU time would leave out, so rates are taken from wall
// time.
BENCHMARK(BM_RestCallReused)->Threads(1)->Threads(16)->UseRealTime()->MinTime(2.0);

void BM_RestCallFreshConnection(benchmark::State& state) { measure(state, fresh_call); }
BENCHMARK(BM_RestCallFreshConnection)->Threads(1)->Threads(16)->UseRealTime()->MinTime(2.0);

void BM_MiddlePageWithMeta(benchmark::State& state) {
    measure(state, [](const Fixture& f) {
        const std::string path = "/repos/octokit-fixture-org/paginate-issues/issues";
        const Json params{{"per_page", 30}, {"page", 5}};
        const auto page = gh::helper::send_request_to_github(f.credential, path, params, nullptr, f.addresses);
        // The meta gets the same path, parameters and page numbers as the listing, since its extra
        // request concerns the same list.
        return gh::helper::create_github_pagination_meta(page.pages, 30, 5, page.data.size(), path, params,
                                                         f.credential, f.addresses);
    });
}
BENCHMARK(BM_MiddlePageWithMeta)->Threads(1)->UseRealTime()->MinTime(2.0);

// The listing without its meta; the difference from BM_MiddlePageWithMeta is the price of the
// extra request.
void BM_MiddlePageAlone(benchmark::State& state) {
    measure(state, [](const Fixture& f) {
        return gh::helper::send_request_to_github(f.credential, "/repos/octokit-fixture-org/paginate-issues/issues",
                                                  Json{{"per_page", 30}, {"page", 5}}, nullptr, f.addresses);
    });
}
BENCHMARK(BM_MiddlePageAlone)->Threads(1)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
