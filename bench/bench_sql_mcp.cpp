// MCP tool calls per second and their 99th percentile for a one-row SELECT on the local
// PostgreSQL, through the SQL plug-in's tool "sql_query" (streamable HTTP on loopback,
// one keep-alive libcurl connection per caller) and through the outside MCP server for
// PostgreSQL (npm @modelcontextprotocol/server-postgres, its tool "query" over stdio),
// with the same database and the same SQL text, at 1 and at 16 callers in flight.
// Also the pooled query alone, without HTTP and MCP, for the share of the database.
//
// Our server runs in a process of its own on the same CPUs as the peer, the callers on
// others (bench/pinned_processes.hpp); each run reports calls/s, p50, p99 and the server's
// CPU seconds per 1,000 calls. The database is not pinned: both servers share it alike.
//
// Large selects (100,000 and 1,000,000 rows of generate_series, about 45 bytes of JSON a
// row) go through both servers as well, one call at a time, reporting the server's CPU
// seconds per call, its resident size after the call and its peak so far (VmHWM).
//
// Needs VESK_TEST_POSTGRES_URL (scripts/bench starts PostgreSQL and sets it). The
// reference server is installed into bench/sql_reference/node_modules (npm ci) on first use.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "bench/call_latencies.hpp"
#include "bench/interleaved_main.hpp"
#include "bench/mcp_http_caller.hpp"
#include "bench/pinned_processes.hpp"
#include "bench/served_plugin.hpp"
#include "bench/stdio_mcp_peer.hpp"
#include "vesk_server_plugins/sql/database/connection.hpp"
#include "vesk_server_plugins/sql/service/query.hpp"

namespace {

using vesk_core::Json;
namespace database = vesk_server_plugins::sql::database;
using Clock = std::chrono::steady_clock;

constexpr const char* kTable = "bench_sql_items";
const std::string kQuery = std::string("SELECT id, name, price FROM ") + kTable + " WHERE id = 42";

std::string database_url() {
    const char* url = std::getenv("VESK_TEST_POSTGRES_URL");
    return url != nullptr ? url : "";
}

void prepare_table(const std::string& url) {
    const auto target = database::parse_connection_target(url);
    auto connection = database::open_connection(target, database::SqlSettings{});
    const auto run = [&](const std::string& sql) { connection->run(database::parse_statement(sql, target.dialect), nullptr); };
    run(std::string("DROP TABLE IF EXISTS ") + kTable);
    run(std::string("CREATE TABLE ") + kTable + " (id INT PRIMARY KEY, name TEXT, price NUMERIC(10,2))");
    run(std::string("INSERT INTO ") + kTable +
        " SELECT g, 'item ' || g, g * 1.25 FROM generate_series(1, 1000) AS g");
}

// The SQL plug-in served with its MCP tools, an integration registered for one user.
class SqlServer {
public:
    explicit SqlServer(const std::string& url)
        : served_("sql", {}, vesk_bench::Transports::http_and_mcp), user_(served_.new_user("bench@example.com")) {
        httplib::Client client("127.0.0.1", served_.port());
        const auto registered = client.Post("/connectors/sql/integrations", user_.headers,
                                            Json{{"auth_type", "custom"}, {"configuration", {{"url", url}}}}.dump(),
                                            "application/json");
        if (!registered || registered->status != 200) throw std::runtime_error("registration failed");
    }

    int port() const { return served_.port(); }
    const std::string& caller_key() const { return user_.mcp_key; }

private:
    vesk_bench::ServedPlugin served_;
    vesk_bench::BenchUser user_;
};

// The server's process: prints "<port> <the user's MCP key>".
int run_server(const std::string& url) {
    SqlServer server(url);
    vesk_bench::serve_until_input_closes(std::to_string(server.port()) + " " + server.caller_key());
    return 0;
}

std::string reference_folder() { return (std::filesystem::path(__FILE__).parent_path() / "sql_reference").string(); }

// Made once per program run, shared by the benchmarks' threads.
struct Fixture {
    static Fixture& get() {
        static Fixture fixture;
        return fixture;
    }
    std::string url = database_url();
    std::unique_ptr<vesk_bench::ServingChild> ours;
    int our_port = 0;
    std::string our_key;
    std::unique_ptr<vesk_bench::StdioMcpPeer> reference;
    std::unique_ptr<database::ConnectionPools> pools;
    std::once_flag ready;

    void prepare() {
        std::call_once(ready, [this] {
            prepare_table(url);
            ours = std::make_unique<vesk_bench::ServingChild>(vesk_bench::server_cpus(),
                                                              std::vector<std::string>{"--serve", url});
            std::istringstream line(ours->line());
            line >> our_port >> our_key;
            reference = std::make_unique<vesk_bench::StdioMcpPeer>(vesk_bench::StdioPeerCommand{
                reference_folder(), "node_modules/@modelcontextprotocol/server-postgres/dist/index.js", {}, {url}, {},
                vesk_bench::server_cpus()});
            pools = std::make_unique<database::ConnectionPools>(database::SqlSettings{});
        });
    }
};

bool skip_without_database(benchmark::State& state) {
    if (Fixture::get().url.empty()) {
        state.SkipWithError("VESK_TEST_POSTGRES_URL is not set");
        return true;
    }
    Fixture::get().prepare();
    return false;
}

void BM_SqlPluginMcpCall(benchmark::State& state) {
    if (skip_without_database(state)) return;
    auto& fixture = Fixture::get();
    vesk_bench::McpHttpCaller caller(fixture.our_port, "sql", fixture.our_key);
    const std::string body = Json{{"jsonrpc", "2.0"},
                                  {"id", 1},
                                  {"method", "tools/call"},
                                  {"params", {{"name", "sql_query"}, {"arguments", {{"request", {{"query", kQuery}}}}}}}}
                                 .dump();
    vesk_bench::CallLatencies latencies;
    vesk_bench::ServerCpu cpu(state, fixture.ours->pid());
    for (auto _ : state) {
        const auto start = Clock::now();
        const std::string* answer = caller.post(body);
        latencies.add(Clock::now() - start);
        if (answer == nullptr || answer->find("\"isError\":false") == std::string::npos) {
            state.SkipWithError("sql_query failed");
            break;
        }
    }
    latencies.report(state);
    cpu.report();
}
// Three runs each, in random order across the benchmarks and reported by their median: the
// machine's other work moves single runs a lot, and interleaving spreads it over both servers.
BENCHMARK(BM_SqlPluginMcpCall)->Threads(1)->Threads(16)->UseRealTime()->MinTime(2)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_ReferenceServerMcpCall(benchmark::State& state) {
    if (skip_without_database(state)) return;
    auto& reference = *Fixture::get().reference;
    const Json message{{"method", "tools/call"}, {"params", {{"name", "query"}, {"arguments", {{"sql", kQuery}}}}}};
    vesk_bench::CallLatencies latencies;
    vesk_bench::ServerCpu cpu(state, reference.pid());
    for (auto _ : state) {
        const auto start = Clock::now();
        const Json answer = reference.call(message);
        latencies.add(Clock::now() - start);
        if (!answer.contains("result") || answer["result"].value("isError", false)) {
            state.SkipWithError("query failed");
            break;
        }
    }
    latencies.report(state);
    cpu.report();
}
BENCHMARK(BM_ReferenceServerMcpCall)->Threads(1)->Threads(16)->UseRealTime()->MinTime(2)->Repetitions(3)->ReportAggregatesOnly(true);

std::string large_select(long long rows) {
    return "SELECT g AS id, 'item ' || g AS name, g * 1.25 AS price FROM generate_series(1, " + std::to_string(rows) +
           ") AS g";
}

// A field of /proc/<pid>/status in MiB ("VmRSS", "VmHWM").
double status_mib(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) / 1024;
    }
    return 0;
}

void report_large_select(benchmark::State& state, pid_t server, double cpu_before) {
    const double calls = static_cast<double>(state.iterations());
    state.counters["cpu_s_per_call"] = (vesk_bench::cpu_seconds(server) - cpu_before) / calls;
    state.counters["rss_mib"] = status_mib(server, "VmRSS");
    state.counters["peak_mib"] = status_mib(server, "VmHWM");
}

void BM_SqlPluginLargeSelect(benchmark::State& state) {
    if (skip_without_database(state)) return;
    auto& fixture = Fixture::get();
    vesk_bench::McpHttpCaller caller(fixture.our_port, "sql", fixture.our_key);
    const std::string body =
        Json{{"jsonrpc", "2.0"},
             {"id", 1},
             {"method", "tools/call"},
             {"params", {{"name", "sql_query"}, {"arguments", {{"request", {{"query", large_select(state.range(0))}}}}}}}}
            .dump();
    const double before = vesk_bench::cpu_seconds(fixture.ours->pid());
    for (auto _ : state) {
        const std::string* answer = caller.post(body);
        if (answer == nullptr || answer->find("\"isError\":false") == std::string::npos) {
            state.SkipWithError("sql_query failed");
            break;
        }
    }
    report_large_select(state, fixture.ours->pid(), before);
}
BENCHMARK(BM_SqlPluginLargeSelect)->Arg(100'000)->Arg(1'000'000)->UseRealTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_ReferenceServerLargeSelect(benchmark::State& state) {
    if (skip_without_database(state)) return;
    auto& reference = *Fixture::get().reference;
    const Json message{{"method", "tools/call"},
                       {"params", {{"name", "query"}, {"arguments", {{"sql", large_select(state.range(0))}}}}}};
    const double before = vesk_bench::cpu_seconds(reference.pid());
    for (auto _ : state) {
        const Json answer = reference.call(message);
        if (!answer.contains("result") || answer["result"].value("isError", false)) {
            state.SkipWithError("query failed");
            break;
        }
    }
    report_large_select(state, reference.pid(), before);
}
BENCHMARK(BM_ReferenceServerLargeSelect)->Arg(100'000)->Arg(1'000'000)->UseRealTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_PooledQueryAlone(benchmark::State& state) {
    if (skip_without_database(state)) return;
    auto& fixture = Fixture::get();
    vesk_bench::CallLatencies latencies;
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(vesk_server_plugins::sql::service::query_sql(*fixture.pools, fixture.url, kQuery));
        latencies.add(Clock::now() - start);
    }
    latencies.report(state);
}
BENCHMARK(BM_PooledQueryAlone)->Threads(1)->Threads(16)->UseRealTime()->MinTime(2);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--serve") == 0) return run_server(argv[2]);
    vesk_bench::pin_this_process(vesk_bench::client_cpus());
    return vesk_bench::run_interleaved(argc, argv);
}
