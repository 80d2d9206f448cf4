// MCP tool calls per second and their 99th percentile for a one-row SELECT on the local
// PostgreSQL, through the SQL plug-in's tool "sql_query" (streamable HTTP on loopback,
// one keep-alive libcurl connection per caller) and through the outside MCP server for
// PostgreSQL (npm @modelcontextprotocol/server-postgres, its tool "query" over stdio),
// with the same database and the same SQL text, at 1 and at 16 callers in flight.
// Also the pooled query alone, without HTTP and MCP, for the share of the database.
//
// Needs VESK_TEST_POSTGRES_URL (scripts/bench starts PostgreSQL and sets it). The
// reference server is installed into bench/sql_reference/node_modules on first use.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "vesk_core/host/services.hpp"
#include "vesk_core/http/http_application.hpp"
#include "vesk_server_plugins/handler/auth/api_key.hpp"
#include "vesk_server_plugins/handler/fastapi.hpp"
#include "vesk_server_plugins/handler/mcp/mcp_fastapi_handler.hpp"
#include "vesk_server_plugins/sql/database/connection.hpp"
#include "vesk_server_plugins/sql/service/query.hpp"

namespace {

using vesk_core::Json;
namespace h = vesk_server_plugins::handler;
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

// Per-caller latencies, reported as the average over callers of each one's p99.
class Latencies {
public:
    void add(Clock::duration took) { samples_.push_back(took); }
    double p99_ms() {
        if (samples_.empty()) return 0;
        std::sort(samples_.begin(), samples_.end());
        const auto index = std::min(samples_.size() - 1, static_cast<std::size_t>(samples_.size() * 0.99));
        return std::chrono::duration<double, std::milli>(samples_[index]).count();
    }

private:
    std::vector<Clock::duration> samples_;
};

void report(benchmark::State& state, Latencies& latencies) {
    state.counters["calls/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["p99_ms"] = benchmark::Counter(latencies.p99_ms(), benchmark::Counter::kAvgThreads);
}

// The SQL plug-in on the host services, an integration registered for one user.
class SqlServer {
public:
    explicit SqlServer(const std::string& url) {
        char pattern[] = "/tmp/vesk-bench-sql-XXXXXX";
        data_dir_ = ::mkdtemp(pattern);
        config_ = std::make_shared<vesk_core::ConfigService>();
        store_ = vesk_core::host::build_store_services(*config_, data_dir_);
        vesk_core::http::ServerSettings settings = vesk_core::http::ServerSettings::from_config(*config_);
        app_ = std::make_unique<vesk_core::http::HttpApplication>(settings);
        const auto schema = std::make_shared<h::auth::ApiKeyAuthenticationSchema>(store_.verify_client_service);
        const std::vector<vesk_core::plugin::PluginClass> classes{*vesk_core::plugin::PluginRegistry::instance().find("sql")};
        generator_.generate_fastmcp(classes);
        http_ = std::make_unique<h::FastApiHttpHandler>(*app_, "/connectors/", schema);
        mcp_ = std::make_unique<h::mcp::McpFastApiHandler>(*app_, generator_.mcps(), "/connectors/", schema);
        const auto services = vesk_core::host::plugin_services(config_, vesk_core::cache::CacheService::in_memory(), store_);
        plugins_ = vesk_core::plugin::load_plugins(classes, services, {http_.get(), mcp_.get()});
        lifespan_.emplace(generator_.lifespan());
        port_ = app_->start("127.0.0.1", 0);

        const std::string key = store_.client_aware_service->create_client("bench", false).api_key;
        const std::string token = store_.get_user_service->issue_token(key, "bench@example.com", std::nullopt).token;
        caller_key_ = key + ":" + token;
        httplib::Client client("127.0.0.1", port_);
        const auto registered = client.Post("/connectors/sql/integrations",
                                            {{"X-Api-Key", key}, {"Authorization", "Bearer " + token}},
                                            Json{{"auth_type", "custom"}, {"configuration", {{"url", url}}}}.dump(),
                                            "application/json");
        if (!registered || registered->status != 200) throw std::runtime_error("registration failed");
    }
    ~SqlServer() {
        app_->stop();
        lifespan_.reset();
        std::filesystem::remove_all(data_dir_);
    }

    int port() const { return port_; }
    const std::string& caller_key() const { return caller_key_; }

private:
    std::string data_dir_;
    std::shared_ptr<vesk_core::ConfigService> config_;
    vesk_core::host::StoreServices store_;
    std::unique_ptr<vesk_core::http::HttpApplication> app_;
    h::mcp::McpGenerator generator_;
    std::unique_ptr<h::FastApiHttpHandler> http_;
    std::unique_ptr<h::mcp::McpFastApiHandler> mcp_;
    std::vector<std::unique_ptr<vesk_core::plugin::Plugin>> plugins_;
    std::optional<h::mcp::McpLifespan> lifespan_;
    int port_ = 0;
    std::string caller_key_;
};

// The outside server as a child process speaking newline-delimited JSON-RPC on its
// standard input and output; calls from many threads share the pipe, answers are
// matched to callers by id.
class ReferenceServer {
public:
    explicit ReferenceServer(const std::string& url) {
        const std::string folder = (std::filesystem::path(__FILE__).parent_path() / "sql_reference").string();
        if (!std::filesystem::exists(folder + "/node_modules/.bin/mcp-server-postgres")) {
            const std::string install = "cd '" + folder + "' && npm install --no-audit --no-fund --loglevel=error >&2";
            if (std::system(install.c_str()) != 0) throw std::runtime_error("npm install of the reference server failed");
        }
        int to_child[2], from_child[2];
        if (::pipe(to_child) != 0 || ::pipe(from_child) != 0) throw std::runtime_error("pipe failed");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(to_child[0], STDIN_FILENO);
            ::dup2(from_child[1], STDOUT_FILENO);
            ::close(to_child[1]);
            ::close(from_child[0]);
            const std::string program = folder + "/node_modules/@modelcontextprotocol/server-postgres/dist/index.js";
            ::execlp("node", "node", program.c_str(), url.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(to_child[0]);
        ::close(from_child[1]);
        input_ = to_child[1];
        output_ = ::fdopen(from_child[0], "r");
        reader_ = std::thread([this] { read_answers(); });
        call(Json{{"method", "initialize"},
                  {"params",
                   {{"protocolVersion", "2024-11-05"}, {"capabilities", Json::object()},
                    {"clientInfo", {{"name", "bench"}, {"version", "1"}}}}}});
        send(Json{{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}});
    }
    ~ReferenceServer() {
        ::close(input_);
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        reader_.join();
        std::fclose(output_);
    }

    Json call(Json message) {
        std::promise<Json> answer;
        auto future = answer.get_future();
        {
            const std::lock_guard lock(mutex_);
            const long long id = next_id_++;
            message["jsonrpc"] = "2.0";
            message["id"] = id;
            waiting_.emplace(id, std::move(answer));
        }
        send(message);
        return future.get();
    }

private:
    void send(const Json& message) {
        const std::string line = message.dump() + "\n";
        const std::lock_guard lock(write_mutex_);
        if (::write(input_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
            throw std::runtime_error("write to the reference server failed");
        }
    }

    void read_answers() {
        char* line = nullptr;
        std::size_t capacity = 0;
        while (::getline(&line, &capacity, output_) > 0) {
            Json message = Json::parse(line, nullptr, false);
            if (!message.is_object() || !message.contains("id")) continue;
            std::promise<Json> answer;
            {
                const std::lock_guard lock(mutex_);
                const auto it = waiting_.find(message["id"].get<long long>());
                if (it == waiting_.end()) continue;
                answer = std::move(it->second);
                waiting_.erase(it);
            }
            answer.set_value(std::move(message));
        }
        std::free(line);
        const std::lock_guard lock(mutex_);
        for (auto& [id, answer] : waiting_) answer.set_exception(std::make_exception_ptr(std::runtime_error("closed")));
        waiting_.clear();
    }

    pid_t pid_ = -1;
    int input_ = -1;
    std::FILE* output_ = nullptr;
    std::thread reader_;
    std::mutex mutex_;
    std::mutex write_mutex_;
    long long next_id_ = 1;
    std::map<long long, std::promise<Json>> waiting_;
};

// Made once per program run, shared by the benchmarks' threads.
struct Fixture {
    static Fixture& get() {
        static Fixture fixture;
        return fixture;
    }
    std::string url = database_url();
    std::unique_ptr<SqlServer> ours;
    std::unique_ptr<ReferenceServer> reference;
    std::unique_ptr<database::ConnectionPools> pools;
    std::once_flag ready;

    void prepare() {
        std::call_once(ready, [this] {
            prepare_table(url);
            ours = std::make_unique<SqlServer>(url);
            reference = std::make_unique<ReferenceServer>(url);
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

// One caller's keep-alive connection to the server. libcurl writes a small request in
// one piece, as the usual MCP clients' HTTP stacks do.
class McpCaller {
public:
    McpCaller(int port, const std::string& caller_key) : curl_(curl_easy_init(), &curl_easy_cleanup) {
        url_ = "http://127.0.0.1:" + std::to_string(port) + "/sql/mcp";
        for (const std::string& header : {"X-Api-Key: " + caller_key, std::string("Accept: application/json, text/event-stream"),
                                         std::string("Content-Type: application/json")}) {
            headers_ = curl_slist_append(headers_, header.c_str());
        }
        CURL* curl = curl_.get();
        curl_easy_setopt(curl, CURLOPT_URL, url_.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers_);
        curl_easy_setopt(curl, CURLOPT_TCP_NODELAY, 1L);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &McpCaller::collect);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer_);
    }
    ~McpCaller() { curl_slist_free_all(headers_); }
    McpCaller(const McpCaller&) = delete;
    McpCaller& operator=(const McpCaller&) = delete;

    // The answer's body, or none when the exchange failed or the status is not 200.
    const std::string* post(const std::string& body) {
        answer_.clear();
        CURL* curl = curl_.get();
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
        long status = 0;
        if (curl_easy_perform(curl) != CURLE_OK) return nullptr;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        return status == 200 ? &answer_ : nullptr;
    }

private:
    static std::size_t collect(char* data, std::size_t size, std::size_t count, void* into) {
        static_cast<std::string*>(into)->append(data, size * count);
        return size * count;
    }

    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl_;
    curl_slist* headers_ = nullptr;
    std::string url_;
    std::string answer_;
};

void BM_SqlPluginMcpCall(benchmark::State& state) {
    if (skip_without_database(state)) return;
    auto& fixture = Fixture::get();
    McpCaller caller(fixture.ours->port(), fixture.ours->caller_key());
    const std::string body = Json{{"jsonrpc", "2.0"},
                                  {"id", 1},
                                  {"method", "tools/call"},
                                  {"params", {{"name", "sql_query"}, {"arguments", {{"request", {{"query", kQuery}}}}}}}}
                                 .dump();
    Latencies latencies;
    for (auto _ : state) {
        const auto start = Clock::now();
        const std::string* answer = caller.post(body);
        latencies.add(Clock::now() - start);
        if (answer == nullptr || answer->find("\"isError\":false") == std::string::npos) {
            state.SkipWithError("sql_query failed");
            break;
        }
    }
    report(state, latencies);
}
// Five runs each, in random order across the benchmarks and reported by their median: the
// machine's other work moves single runs a lot, and interleaving spreads it over both servers.
BENCHMARK(BM_SqlPluginMcpCall)->Threads(1)->Threads(16)->UseRealTime()->MinTime(2)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ReferenceServerMcpCall(benchmark::State& state) {
    if (skip_without_database(state)) return;
    auto& reference = *Fixture::get().reference;
    const Json message{{"method", "tools/call"}, {"params", {{"name", "query"}, {"arguments", {{"sql", kQuery}}}}}};
    Latencies latencies;
    for (auto _ : state) {
        const auto start = Clock::now();
        const Json answer = reference.call(message);
        latencies.add(Clock::now() - start);
        if (!answer.contains("result") || answer["result"].value("isError", false)) {
            state.SkipWithError("query failed");
            break;
        }
    }
    report(state, latencies);
}
BENCHMARK(BM_ReferenceServerMcpCall)->Threads(1)->Threads(16)->UseRealTime()->MinTime(2)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_PooledQueryAlone(benchmark::State& state) {
    if (skip_without_database(state)) return;
    auto& fixture = Fixture::get();
    Latencies latencies;
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(vesk_server_plugins::sql::service::query_sql(*fixture.pools, fixture.url, kQuery));
        latencies.add(Clock::now() - start);
    }
    report(state, latencies);
}
BENCHMARK(BM_PooledQueryAlone)->Threads(1)->Threads(16)->UseRealTime()->MinTime(2);

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> arguments(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleave.data());  // a later flag on the command line wins
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
