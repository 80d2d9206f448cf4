// MCP tool calls per second and their 99th percentile for one page of a repository's
// issues, through the GitHub plug-in's tool "github_list_issues" (streamable HTTP on
// loopback, one keep-alive libcurl connection per caller, a linked GitHub account) and
// through the outside MCP server for GitHub (npm @modelcontextprotocol/server-github, its
// tool "list_issues" over stdio, one process with up to 16 requests outstanding on its
// standard input), at 1, 16 and 64 callers in flight. Both ask the same fake GitHub on
// loopback (no added latency) for the first 30 open issues of the same seeded
// repository: ours through GraphQL, the peer through REST, which has GitHub's address
// built in and is pointed at the fake by bench/github_reference/preload.mjs.
//
// Three processes besides the callers' (bench/pinned_processes.hpp): our server and the
// peer on the same CPUs, the fake (behind a front that replays its first answer of each
// request) on CPUs of its own, the callers on others. Each run reports calls/s, p50 and p99
// and the server's CPU seconds per 1,000 calls.
//
//   build/bench/bench/bench_github_mcp
//
// The peer server is installed into bench/github_reference/node_modules (npm ci) on first use.
//
//   build/bench/bench/bench_github_mcp --burst-after-quiet [ROUNDS]
//
// measures a burst of callers after the server's idle workers have ended (see
// run_burst_after_quiet).
//
// --fake, --serve URL TOKEN: the two processes of bench/ab_hot_path.sh's github road;
// --fake-quoting-secrets, --serve-quoting-secrets URL TOKEN: its github_error road, where
// the fake refuses the listing with a message quoting the server's thirty configured
// secrets, so that every answer passes the secrets door with all of them to find.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/call_latencies.hpp"
#include "bench/caller_burst.hpp"
#include "bench/interleaved_main.hpp"
#include "bench/mcp_http_caller.hpp"
#include "bench/pinned_processes.hpp"
#include "bench/replaying_front.hpp"
#include "bench/served_plugin.hpp"
#include "bench/stdio_mcp_peer.hpp"
#include "fakes/github_server.hpp"

namespace {

using vesk_core::Json;
using Clock = std::chrono::steady_clock;

constexpr const char* kOwner = "octo-bench";
constexpr const char* kRepository = "hello";
constexpr const char* kLogin = "octocat";
constexpr int kIssues = 60;  // 40 open: every third is closed
constexpr int kPage = 30;

// The same issues on both of the fake's sides: GraphQL nodes, and REST issue objects
// carrying the nodes' number, title, body, state, author, labels, assignees and times.
void seed_issues(vesk_test::FakeGithubServer& github) {
    const std::string full_name = std::string(kOwner) + "/" + kRepository;
    github.add_repository(kOwner, kRepository);
    for (int number = 1; number <= kIssues; ++number) {
        const Json node = vesk_test::FakeGithubGraphql::issue_node(kOwner, kRepository, number);
        Json issue = vesk_test::FakeGithubListings::issue_object(
            full_name, number, node["author"]["login"].get<std::string>(), node["createdAt"].get<std::string>());
        issue["title"] = node["title"];
        issue["body"] = node["body"];
        issue["state"] = node["state"] == "OPEN" ? "open" : "closed";
        issue["updated_at"] = node["updatedAt"];
        issue["closed_at"] = node["closedAt"];
        issue["comments"] = node["comments"]["totalCount"];
        for (const auto& label : node["labels"]["nodes"]) {
            issue["labels"].push_back(Json{{"id", 1}, {"node_id", label["id"]}, {"name", label["name"]},
                                           {"color", label["color"]}, {"description", label["description"]},
                                           {"default", label["isDefault"]}});
        }
        for (const auto& assignee : node["assignees"]["nodes"]) {
            issue["assignees"].push_back(Json{{"login", assignee["login"]}, {"id", 1}, {"type", "User"}});
        }
        issue["assignee"] = issue["assignees"].empty() ? Json(nullptr) : issue["assignees"][0];
        github.listings().add_issue(full_name, std::move(issue));
        github.graphql().add_issue(kOwner, kRepository, node);
    }
}

// Thirty operator's secrets, as long as a client secret, and the 1,000-character error
// message the fake GitHub answers the listing with, quoting each of them once.
constexpr int kQuotedSecrets = 30;

std::string quoted_secret(int index) {
    char text[40];
    std::snprintf(text, sizeof text, "bench-secret-%02d-7f3c9a1e5b2d8064", index);
    return text;
}

std::map<std::string, std::string> quoted_secret_settings() {
    std::map<std::string, std::string> settings;
    for (int index = 0; index < kQuotedSecrets; ++index) {
        settings["VESK_BENCH_QUOTED_" + std::to_string(index) + "_SECRET"] = quoted_secret(index);
    }
    return settings;
}

std::string message_quoting_secrets() {
    std::string message = "Resource not accessible by integration:";
    for (int index = 0; index < kQuotedSecrets; ++index) {
        message += ' ';
        message += quoted_secret(index);
    }
    message.resize(1000, '.');
    return message;
}

std::string folder_of_peer() { return (std::filesystem::path(__FILE__).parent_path() / "github_reference").string(); }

// The fake GitHub's process: the seeded fake, and the front the servers call. Prints
// "<front's URL> <token>".
int run_fake(bool quoting_secrets) {
    vesk_test::FakeGithubServer github{vesk_test::FakeGithubOptions{.keep_alive = true, .record = false}};
    github.add_user(kLogin, 583231);
    const std::string token = github.issue_token(kLogin);
    seed_issues(github);
    if (quoting_secrets) {
        github.set_graphql_answer(
            "Issues", Json{{"data", nullptr}, {"errors", Json::array({Json{{"type", "FORBIDDEN"},
                                                                           {"message", message_quoting_secrets()}}})}});
    }
    vesk_bench::ReplayingFront front("127.0.0.1", github.port());
    vesk_bench::serve_until_input_closes("http://127.0.0.1:" + std::to_string(front.port()) + " " + token);
    return 0;
}

// Our server: the GitHub plug-in with its MCP tools, one user with a linked account, whose
// MCP key is left in `mcp_key`.
std::unique_ptr<vesk_bench::ServedPlugin> serve_github(const std::string& github_url, const std::string& token,
                                                       std::string& mcp_key,
                                                       std::map<std::string, std::string> settings = {}) {
    using vesk_test::FakeGithubServer;
    settings.insert({{"GITHUB_API_URL", github_url},
                     {"GITHUB_GRAPHQL_URL", github_url + "/graphql"},
                     {"GITHUB_WEB_URL", github_url},
                     {"GITHUB_CLIENT_ID", FakeGithubServer::kClientId},
                     {"GITHUB_CLIENT_SECRET", FakeGithubServer::kClientSecret}});
    auto ours = std::make_unique<vesk_bench::ServedPlugin>("github", settings, vesk_bench::Transports::http_and_mcp);
    const vesk_bench::BenchUser user = ours->new_user("bench@example.com");
    vesk_core::store::ThirdPartyIntegrationAuth record;
    record.client_id = user.client_id;
    record.user_id = user.user_id;
    record.connector = "github";
    record.user_identifier = kLogin;
    record.auth_string = token;
    record.auth_scopes = {"repo", "project", "read:user", "read:org"};
    ours->store().third_party_integration_service->create_integration(record);
    mcp_key = user.mcp_key;
    return ours;
}

// Our server's process. Prints "<port> <the user's MCP key>".
int run_server(const std::string& github_url, const std::string& token, bool quoting_secrets) {
    std::string mcp_key;
    const auto ours =
        serve_github(github_url, token, mcp_key, quoting_secrets ? quoted_secret_settings() : std::map<std::string, std::string>{});
    vesk_bench::serve_until_input_closes(std::to_string(ours->port()) + " " + mcp_key);
    return 0;
}

const std::string kListIssuesCall =
    R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"github_list_issues","arguments":)"
    R"({"request":{"owner":"octo-bench","repo":"hello","per_page":30,"filter_by":{"states":["OPEN"]}}}}})";

// A burst of `width` callers after `quiet` without calls: the new connections the fake saw
// and each call's latency in milliseconds, in the order the calls ended.
struct BurstSeen {
    std::size_t new_connections = 0;
    std::vector<double> latencies_ms;
};

BurstSeen burst_after(std::chrono::seconds quiet, int width, const vesk_bench::ReplayingFront& github, int port,
                      const std::string& mcp_key) {
    std::vector<std::unique_ptr<vesk_bench::McpHttpCaller>> callers;
    for (int i = 0; i < width; ++i) callers.push_back(std::make_unique<vesk_bench::McpHttpCaller>(port, "github", mcp_key));
    std::this_thread::sleep_for(quiet);
    const std::size_t before = github.connection_count();
    std::mutex mutex;
    BurstSeen seen;
    const auto took = vesk_bench::timed_burst(
        width,
        [&](int i) {
            const auto began = std::chrono::steady_clock::now();
            const std::string* answer = callers[static_cast<std::size_t>(i)]->post(kListIssuesCall);
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
            const std::lock_guard lock(mutex);
            seen.latencies_ms.push_back(ms);
            return answer != nullptr && answer->find("\"isError\":false") != std::string::npos;
        });
    if (!took) throw std::runtime_error("a call of the burst failed");
    seen.new_connections = github.connection_count() - before;
    return seen;
}

// --burst-after-quiet [ROUNDS]: our server and the fake GitHub in this process, behind the
// replaying front, which keeps idle connections for two minutes and counts them. Each round makes a 16-wide burst after 15 s
// without calls (the server's idle workers end after 10 s), then one at once after it, and
// prints for both the new connections the fake saw and the mean latency of the first ten
// calls to end, with the slowest call.
int run_burst_after_quiet(int rounds) {
    vesk_test::FakeGithubServer fake{vesk_test::FakeGithubOptions{.keep_alive = true, .record = false}};
    fake.add_user(kLogin, 583231);
    const std::string token = fake.issue_token(kLogin);
    seed_issues(fake);
    const vesk_bench::ReplayingFront github("127.0.0.1", fake.port());
    std::string mcp_key;
    const auto ours = serve_github("http://127.0.0.1:" + std::to_string(github.port()), token, mcp_key);
    constexpr int kWidth = 16;
    burst_after(std::chrono::seconds(0), kWidth, github, ours->port(), mcp_key);  // the connections to keep
    std::printf("%-6s %-12s %16s %24s %14s\n", "round", "burst", "new connections", "first ten mean (ms)", "slowest (ms)");
    for (int round = 1; round <= rounds; ++round) {
        for (const auto quiet : {std::chrono::seconds(15), std::chrono::seconds(0)}) {
            const BurstSeen seen = burst_after(quiet, kWidth, github, ours->port(), mcp_key);
            double first_ten = 0;
            for (std::size_t i = 0; i < 10; ++i) first_ten += seen.latencies_ms[i] / 10;
            std::printf("%-6d %-12s %16zu %24.2f %14.2f\n", round, quiet.count() > 0 ? "after 15 s" : "at once",
                        seen.new_connections, first_ten, seen.latencies_ms.back());
            std::fflush(stdout);
        }
    }
    return 0;
}

// Made once per program run, shared by the benchmarks' threads.
struct Fixture {
    static Fixture& get() {
        static Fixture fixture;
        return fixture;
    }

    std::unique_ptr<vesk_bench::ServingChild> github;
    std::unique_ptr<vesk_bench::ServingChild> ours;
    int our_port = 0;
    std::string our_key;
    std::unique_ptr<vesk_bench::StdioMcpPeer> peer;
    std::string our_call;  // the tools/call body
    Json peer_call;
    double our_answer_bytes = 0;  // one call's answer as it crossed to the caller
    double peer_answer_bytes = 0;
    std::once_flag ready;

    void prepare() {
        std::call_once(ready, [this] {
            github = std::make_unique<vesk_bench::ServingChild>(vesk_bench::fake_cpus(), std::vector<std::string>{"--fake"});
            std::istringstream fake_line(github->line());
            std::string github_url, token;
            fake_line >> github_url >> token;
            ours = std::make_unique<vesk_bench::ServingChild>(vesk_bench::server_cpus(),
                                                              std::vector<std::string>{"--serve", github_url, token});
            std::istringstream our_line(ours->line());
            our_line >> our_port >> our_key;
            our_call = Json{{"jsonrpc", "2.0"},
                            {"id", 1},
                            {"method", "tools/call"},
                            {"params",
                             {{"name", "github_list_issues"},
                              {"arguments",
                               {{"request",
                                 {{"owner", kOwner}, {"repo", kRepository}, {"per_page", kPage},
                                  {"filter_by", {{"states", {"OPEN"}}}}}}}}}}}
                           .dump();

            const std::string folder = folder_of_peer();
            peer = std::make_unique<vesk_bench::StdioMcpPeer>(vesk_bench::StdioPeerCommand{
                folder,
                "node_modules/@modelcontextprotocol/server-github/dist/index.js",
                {"--no-warnings", "--import", folder + "/preload.mjs"},
                {},
                {{"GITHUB_PERSONAL_ACCESS_TOKEN", token}, {"VESK_BENCH_GITHUB_URL", github_url}},
                vesk_bench::server_cpus()});
            peer_call = Json{{"method", "tools/call"},
                             {"params",
                              {{"name", "list_issues"},
                               {"arguments", {{"owner", kOwner}, {"repo", kRepository}, {"per_page", kPage}, {"state", "open"}}}}}};
            check_both_answer_the_page();
        });
    }

    // Both servers must list the same page before their speeds mean anything.
    void check_both_answer_the_page() {
        vesk_bench::McpHttpCaller caller(our_port, "github", our_key);
        const std::string* answer = caller.post(our_call);
        if (answer == nullptr) throw std::runtime_error("github_list_issues failed");
        const Json ours_answer = Json::parse(*answer);
        const Json& our_issues = ours_answer["result"]["structuredContent"]["data"];
        const Json peer_answer = peer->call(peer_call);
        if (!peer_answer.contains("result")) throw std::runtime_error("list_issues failed: " + peer_answer.dump());
        const Json peer_issues = Json::parse(peer_answer["result"]["content"][0]["text"].get<std::string>());
        our_answer_bytes = static_cast<double>(answer->size());
        peer_answer_bytes = static_cast<double>(peer_answer.dump().size());
        if (!our_issues.is_array() || our_issues.size() != kPage || !peer_issues.is_array() || peer_issues.size() != kPage) {
            throw std::runtime_error("the servers answered different pages: " + ours_answer.dump().substr(0, 400) + " / " +
                                     peer_answer.dump().substr(0, 400));
        }
    }
};

void BM_GithubPluginListIssues(benchmark::State& state) {
    auto& fixture = Fixture::get();
    fixture.prepare();
    vesk_bench::McpHttpCaller caller(fixture.our_port, "github", fixture.our_key);
    vesk_bench::CallLatencies latencies;
    vesk_bench::ServerCpu cpu(state, fixture.ours->pid());
    for (auto _ : state) {
        const auto start = Clock::now();
        const std::string* answer = caller.post(fixture.our_call);
        latencies.add(Clock::now() - start);
        if (answer == nullptr || answer->find("\"isError\":false") == std::string::npos) {
            state.SkipWithError("github_list_issues failed");
            break;
        }
    }
    latencies.report(state);
    cpu.report();
    state.counters["answer_bytes"] = benchmark::Counter(fixture.our_answer_bytes, benchmark::Counter::kAvgThreads);
}
// Three runs each, in random order across both servers and reported by their median.
BENCHMARK(BM_GithubPluginListIssues)->Threads(1)->Threads(16)->Threads(64)->UseRealTime()->MinTime(2)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_PeerServerListIssues(benchmark::State& state) {
    auto& fixture = Fixture::get();
    fixture.prepare();
    vesk_bench::CallLatencies latencies;
    vesk_bench::ServerCpu cpu(state, fixture.peer->pid());
    for (auto _ : state) {
        const auto start = Clock::now();
        const Json answer = fixture.peer->call(fixture.peer_call);
        latencies.add(Clock::now() - start);
        if (!answer.contains("result") || answer["result"].value("isError", false)) {
            state.SkipWithError("list_issues failed");
            break;
        }
    }
    latencies.report(state);
    cpu.report();
    state.counters["answer_bytes"] = benchmark::Counter(fixture.peer_answer_bytes, benchmark::Counter::kAvgThreads);
}
BENCHMARK(BM_PeerServerListIssues)->Threads(1)->Threads(16)->Threads(64)->UseRealTime()->MinTime(2)->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--fake") == 0) return run_fake(false);
    if (argc == 2 && std::strcmp(argv[1], "--fake-quoting-secrets") == 0) return run_fake(true);
    if (argc == 4 && std::strcmp(argv[1], "--serve") == 0) return run_server(argv[2], argv[3], false);
    if (argc == 4 && std::strcmp(argv[1], "--serve-quoting-secrets") == 0) return run_server(argv[2], argv[3], true);
    if (argc >= 2 && std::strcmp(argv[1], "--burst-after-quiet") == 0) {
        return run_burst_after_quiet(argc >= 3 ? std::max(1, std::atoi(argv[2])) : 4);
    }
    vesk_bench::pin_this_process(vesk_bench::client_cpus());
    return vesk_bench::run_interleaved(argc, argv);
}
