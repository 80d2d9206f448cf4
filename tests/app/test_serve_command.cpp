// `vesk serve` as an operator runs it: it starts, answers, and stops cleanly on SIGTERM.
#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/callback_receiver.hpp"
#include "fakes/github_server.hpp"
#include "support/child_processes.hpp"
#include "support/services_env.hpp"
#include "vesk_core/redis/redis_client.hpp"
#include "vesk_core/store/database.hpp"

namespace {

using namespace std::chrono_literals;

class ServeCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // This executable holds only these tests: the child gets a small pool and the
        // SQLite store in its own folder, whatever the caller's environment says.
        ::setenv("VESK_HTTP_THREADS", "8", 1);
        for (const char* name : {"VESK_DATABASE_URL", "VESK_REDIS_URL", "VESK_SECRET_KEY"}) ::unsetenv(name);
        dir_ = std::filesystem::temp_directory_path() / ("vesk_serve_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        std::filesystem::remove_all(dir_);
    }

    // Starts `vesk serve` with its log in a file, on a free port unless `port` names one,
    // with `env` added to its environment and, unless 0, `open_files` as its open-file limit.
    void spawn(const std::string& data, int port = 0, const std::map<std::string, std::string>& env = {},
               rlim_t open_files = 0) {
        const std::string log = (dir_ / "serve.log").string();
        const std::string port_text = std::to_string(port);
        pid_ = ::fork();
        if (pid_ == 0) {
            for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
            if (open_files != 0) {
                rlimit limit{};
                ::getrlimit(RLIMIT_NOFILE, &limit);
                limit.rlim_cur = open_files;
                ::setrlimit(RLIMIT_NOFILE, &limit);
            }
            const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(fd, STDERR_FILENO);
            ::dup2(fd, STDOUT_FILENO);
            ::execl(VESK_BINARY, VESK_BINARY, "serve", "--host", "127.0.0.1", "--port", port_text.c_str(), "--data-dir",
                    data.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }

    // Starts `vesk serve` (as spawn); returns the port it reports, or 0.
    int start(const std::map<std::string, std::string>& env = {}, rlim_t open_files = 0) {
        spawn((dir_ / "var").string(), 0, env, open_files);
        const std::string log = (dir_ / "serve.log").string();
        const std::string listening = "http://127.0.0.1:";
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < deadline) {
            std::ifstream in(log);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // std::regex is avoided: g++ 12 warns inside it at -O2.
            if (const auto at = text.find(listening); at != std::string::npos) {
                const auto digits = at + listening.size();
                auto end = digits;
                while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
                // Only a whole line counts: the log may be read half written.
                if (end > digits && end < text.size()) return std::stoi(text.substr(digits, end - digits));
            }
            std::this_thread::sleep_for(50ms);
        }
        return 0;
    }

    // Waits for the child to exit; its exit code, or -1 on timeout or signal death.
    int wait_exit(std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(20ms);
        }
        return -1;
    }

    std::filesystem::path dir_;
    pid_t pid_ = -1;
};

TEST_F(ServeCommand, AnswersThenStopsOnSigterm) {
    const int port = start();
    ASSERT_GT(port, 0) << "vesk serve did not report where it listens";

    httplib::Client client("127.0.0.1", port);
    auto res = client.Get("/no/such/route");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
    EXPECT_EQ(res->body, R"({"detail":"Not Found"})");

    ASSERT_EQ(::kill(pid_, SIGTERM), 0);
    EXPECT_EQ(wait_exit(20s), 0);
}

// A handler waiting on an outside service that never answers (the code interpreter's
// sandbox service, here a receiver that holds its answers) does not hold the stop up.
TEST_F(ServeCommand, StopsWithinTenSecondsOfSigtermWhileAHandlerWaitsOnTheOutside) {
    vesk_test::CallbackReceiver sandbox_service;
    sandbox_service.hold("/v2/sandboxes");
    ::setenv("VESK_WHITELISTED_KEYS", "serve-test-master-key", 1);
    ::setenv("CODE_INTERPRETER_MASTER_KEY", "e2b-test-key", 1);
    ::setenv("E2B_API_URL", sandbox_service.url("").c_str(), 1);
    const int port = start();
    for (const char* name : {"VESK_WHITELISTED_KEYS", "CODE_INTERPRETER_MASTER_KEY", "E2B_API_URL"}) ::unsetenv(name);
    ASSERT_GT(port, 0) << "vesk serve did not report where it listens";

    std::thread caller([port] {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(30, 0);
        client.Post("/connectors/code_interpreter/execute_code", {{"X-Api-Key", "serve-test-master-key"}},
                    R"json({"code": "print(1)"})json", "application/json");
    });
    const bool waiting = sandbox_service.wait_for(1, 30s, "/v2/sandboxes");
    const auto signalled = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(pid_, SIGTERM), 0);
    const int status = wait_exit(20s);
    const auto took = std::chrono::steady_clock::now() - signalled;
    caller.join();
    ASSERT_TRUE(waiting) << "the handler never called the sandbox service";
    EXPECT_EQ(status, 0);
    EXPECT_LT(took, 10s);
}

// Far more calls at once than a small open-file limit leaves descriptors for: a call the
// server has no descriptor for is refused 503 naming the limit, with Retry-After, never
// 500 and never a 502 blaming GitHub; the log says so at most once a second; and once the
// load is gone the server answers as before.
TEST_F(ServeCommand, AtASmallOpenFileLimitARefusedCallIs503NamingTheLimit) {
    // Slow enough that the calls are in flight together, with a thread for each.
    vesk_test::FakeGithubServer github{vesk_test::FakeGithubOptions{.threads = 512}};
    github.set_latency(std::chrono::milliseconds(300));
    github.add_user("vesk-server", 1);
    github.add_repository("octo", "hello");
    std::map<std::string, std::string> env = github.settings();
    env["GITHUB_API_KEY"] = github.issue_token("vesk-server");
    env["VESK_WHITELISTED_KEYS"] = "serve-test-master-key";
    env["VESK_HTTP_THREADS"] = "512";
    struct Case {
        rlim_t open_files;
        int callers;
    };
    for (const Case c : {Case{256, 200}, Case{256, 400}}) {
        SCOPED_TRACE(std::to_string(c.callers) + " calls at an open-file limit of " + std::to_string(c.open_files));
        std::filesystem::remove(dir_ / "serve.log");  // not to be read for the new one's port
        const int port = start(env, c.open_files);
        ASSERT_GT(port, 0) << "vesk serve did not report where it listens";
        const auto call = [port](int timeout_seconds) {
            httplib::Client client("127.0.0.1", port);
            client.set_connection_timeout(timeout_seconds, 0);
            client.set_read_timeout(timeout_seconds, 0);
            return client.Post("/connectors/github/list_languages", {{"X-Api-Key", "serve-test-master-key"}},
                               R"({"owner": "octo", "repo": "hello"})", "application/json");
        };
        const auto first = call(30);
        ASSERT_TRUE(first) << "no answer before the load";
        const int ordinary = first->status;
        ASSERT_NE(ordinary, 503);

        const std::string limit = "open-file limit (" + std::to_string(c.open_files) + " descriptors)";
        std::mutex mutex;
        std::map<int, int> statuses;  // 0: no answer
        std::vector<std::string> odd;
        const auto began = std::chrono::steady_clock::now();
        std::vector<std::thread> callers;
        for (int i = 0; i < c.callers; ++i) {
            callers.emplace_back([&] {
                const auto res = call(60);
                const std::lock_guard lock(mutex);
                const int status = res ? res->status : 0;
                ++statuses[status];
                if (!res || status == ordinary) return;
                const bool named = status == 503 && res->body.find(limit) != std::string::npos &&
                                   res->get_header_value("Retry-After") == "1";
                if (!named) odd.push_back(std::to_string(status) + " " + res->body);
            });
        }
        for (auto& caller : callers) caller.join();
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - began).count();
        std::string counts;
        for (const auto& [status, count] : statuses) counts += " " + std::to_string(status) + ":" + std::to_string(count);
        EXPECT_TRUE(odd.empty()) << odd.size() << " answers neither ordinary nor a 503 naming the limit, first: "
                                 << odd.front();
        EXPECT_EQ(statuses[500], 0) << counts;
        EXPECT_EQ(statuses[502], 0) << counts;
        EXPECT_EQ(statuses[0], 0) << "calls without an answer;" << counts;

        const auto after = call(30);
        ASSERT_TRUE(after);
        EXPECT_EQ(after->status, ordinary) << "capacity did not come back";
        std::ifstream in(dir_ / "serve.log");
        std::size_t said = 0;
        for (std::string line; std::getline(in, line);) {
            said += line.find("The process is at its open-file limit") != std::string::npos;
        }
        EXPECT_LE(said, static_cast<std::size_t>(seconds) + 2) << "over " << seconds << " s;" << counts;
        std::cout << c.callers << " calls at once, open-file limit " << c.open_files << ":" << counts << " (status:calls), "
                  << said << " warnings of the limit in " << seconds << " s" << std::endl;
        ::kill(pid_, SIGTERM);
        EXPECT_EQ(wait_exit(20s), 0);
    }
}

// Every path below `folder`, with "missing" for a folder that is not there.
std::set<std::string> listing(const std::filesystem::path& folder) {
    if (!std::filesystem::exists(folder)) return {"missing"};
    std::set<std::string> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        paths.insert(std::filesystem::relative(entry.path(), folder).string());
    }
    return paths;
}

// A port taken by a listener of this test.
class TakenPort {
public:
    TakenPort() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(fd_, 1) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port_ = ntohs(address.sin_port);
        }
    }
    ~TakenPort() { ::close(fd_); }
    TakenPort(const TakenPort&) = delete;
    TakenPort& operator=(const TakenPort&) = delete;
    int port() const { return port_; }

private:
    int fd_;
    int port_ = 0;
};

const char* const kSecretKey = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

TEST_F(ServeCommand, ARefusedStartLeavesTheDataFolderAsItFoundIt) {
    const TakenPort taken;
    ASSERT_GT(taken.port(), 0);
    struct Case {
        const char* why;
        std::map<std::string, std::string> env;
        int port;
        std::function<void(const std::filesystem::path&)> found;  // what the folder holds first
    };
    const auto nothing = [](const std::filesystem::path&) {};
    const auto a_file = [](const std::filesystem::path& folder) {
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "notes.txt") << "kept";
    };
    const std::vector<Case> cases{
        {"a bad setting", {{"VESK_MAX_JSON_BYTES", "10"}}, 0, nothing},
        {"a bad setting", {{"VESK_MAX_JSON_BYTES", "10"}}, 0, a_file},
        {"a port in use", {}, taken.port(), nothing},
        {"a port in use", {}, taken.port(), a_file},
        {"a store that is no file", {}, 0,
         [](const std::filesystem::path& folder) { std::filesystem::create_directories(folder / "vesk.db"); }},
        {"a store that does not answer", {{"VESK_DATABASE_URL", "postgresql://vesk@127.0.0.1:1/vesk"}}, 0, nothing},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        // The first case's folder is the one start() serves from afterwards.
        const auto folder = i == 0 ? dir_ / "var" : dir_ / ("case" + std::to_string(i)) / "var";
        c.found(folder);
        const auto before = listing(folder);
        spawn(folder.string(), c.port, c.env);
        EXPECT_EQ(wait_exit(30s), 1) << c.why;
        EXPECT_EQ(listing(folder), before) << c.why;
    }

    // Nothing binds the next start to a key: with one set, it serves.
    ASSERT_GT(start({{"VESK_SECRET_KEY", kSecretKey}}), 0) << "the start after the refusals did not serve";
    ASSERT_EQ(::kill(pid_, SIGTERM), 0);
    EXPECT_EQ(wait_exit(20s), 0);
}

// A data folder without a store: the server makes one and says where, in the words the
// commands use; the next start finds it and says nothing of it.
TEST_F(ServeCommand, SaysWhereItMadeANewStore) {
    const std::string data = (dir_ / "var").string();
    const std::string notice = "No store was in " + data + ": created a new one, " + data + "/vesk.db.";
    for (const bool made : {true, false}) {
        std::filesystem::remove(dir_ / "serve.log");  // or the last start's would be read
        ASSERT_GT(start(), 0);
        std::ifstream in(dir_ / "serve.log");
        const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(log.find(notice) != std::string::npos, made) << log;
        ASSERT_EQ(::kill(pid_, SIGTERM), 0);
        EXPECT_EQ(wait_exit(20s), 0);
    }
}

// A --config line of any length is read in bounded time: the server listens, and the warning
// of the name no setting has quotes only its start.
TEST_F(ServeCommand, AConfigLineOfTenMebibytesIsWarnedOfInAShortLineAndTheServerListens) {
    const auto config = dir_ / "vesk.env";
    std::ofstream(config) << "VESK_" << std::string(10 * 1024 * 1024, 'X') << "=its value\n";
    const auto log = dir_ / "long-line.log";
    vesk_test::ChildProcess server(VESK_BINARY,
                                   {"serve", "--host", "127.0.0.1", "--port", "0", "--data-dir",
                                    (dir_ / "var").string(), "--config", config.string()},
                                   {}, log.string());
    const auto text = [&] {
        std::ifstream in(log);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    // Generous: the bound is on the search's cost, which once took minutes; not a timing.
    ASSERT_TRUE(vesk_test::wait_until([&] { return text().find("http://127.0.0.1:") != std::string::npos; }, 120s))
        << text().substr(0, 2000);
    const std::string all = text();
    const auto at = all.find("no setting has the name VESK_XXX");
    ASSERT_NE(at, std::string::npos) << all.substr(0, 2000);
    const auto line_start = all.rfind('\n', at);
    const auto line_end = all.find('\n', at);
    const std::string warning = all.substr(line_start == std::string::npos ? 0 : line_start + 1,
                                           line_end - (line_start == std::string::npos ? 0 : line_start + 1));
    EXPECT_LT(warning.size(), 1000u) << warning.substr(0, 1000);
    EXPECT_NE(warning.find(" [cut], so the line is ignored"), std::string::npos) << warning.substr(0, 1000);
    EXPECT_EQ(all.find("its value"), std::string::npos);
    server.kill(SIGTERM);
    EXPECT_EQ(server.wait(20s), 0);
}

TEST_F(ServeCommand, AStartRefusedForAWrongKeyLeavesTheStoreAndItsKey) {
    ASSERT_GT(start(), 0);  // the first start makes the store and its key
    ASSERT_EQ(::kill(pid_, SIGTERM), 0);
    ASSERT_EQ(wait_exit(20s), 0);
    const auto before = listing(dir_ / "var");
    ASSERT_TRUE(before.count("secret.key") == 1 && before.count("vesk.db") == 1);

    spawn((dir_ / "var").string(), 0, {{"VESK_SECRET_KEY", kSecretKey}});
    EXPECT_EQ(wait_exit(30s), 1);
    EXPECT_EQ(listing(dir_ / "var"), before);
    std::ifstream in(dir_ / "serve.log");
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("The secret key does not open this store"), std::string::npos) << log;

    EXPECT_GT(start(), 0) << "the store's own key no longer opens it";
}

// What the `vesk` commands print on standard output, run with this test's environment.
std::string command_output(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        ::pclose(pipe);
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// A refused caller is told what is wrong in the same form on MCP whichever part of its
// identity was refused, and a key sent without its user's token says how to send one.
TEST_F(ServeCommand, ARefusedKeyOrTokenAnswersOneFormAndAMissingTokenSaysHowToSendIt) {
    const int port = start();
    ASSERT_GT(port, 0);
    const std::string data = (dir_ / "var").string();
    const std::string vesk = std::string(VESK_BINARY);
    const std::string key = command_output(vesk + " client create app --data-dir " + data + " 2>/dev/null");
    const std::string token =
        command_output(vesk + " user create alice --client-key " + key + " --data-dir " + data + " 2>/dev/null | sed -n 's/^token=//p'");
    ASSERT_FALSE(key.empty());
    ASSERT_FALSE(token.empty());
    const std::string missing =
        "The user token is missing: send it as \"Authorization: Bearer <token>\", or on the MCP endpoints as "
        "\"X-Api-Key: <key>:<token>\".";

    httplib::Client client("127.0.0.1", port);
    const std::string call =
        R"({"jsonrpc": "2.0", "id": 1, "method": "tools/call", "params": {"name": "sql_query", "arguments": {"request": {"query": "SELECT 1"}}}})";
    struct Case {
        const char* what;
        std::string api_key;
        const char* error;  // nullptr: the token service's own text
    };
    const Case cases[] = {
        {"a wrong key", "wrong-key:" + token, "Invalid API key."},
        {"a wrong token", key + ":wrong-token", nullptr},
        {"no token", key, missing.c_str()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto res = client.Post("/sql/mcp", {{"X-Api-Key", c.api_key}, {"Accept", "application/json, text/event-stream"}},
                                     call, "application/json");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        const auto answer = nlohmann::json::parse(res->body, nullptr, false);
        const auto& result = answer["result"];
        EXPECT_EQ(result["isError"], true) << res->body;
        ASSERT_TRUE(result.contains("structuredContent")) << res->body;
        ASSERT_TRUE(result["structuredContent"]["error"].is_string()) << res->body;
        if (c.error != nullptr) {
            EXPECT_EQ(result["structuredContent"]["error"], c.error) << res->body;
        }
        EXPECT_EQ(nlohmann::json::parse(result["content"][0]["text"].get<std::string>(), nullptr, false),
                  result["structuredContent"]);
    }
    // Over HTTP the key alone is 401 with the same text.
    const auto route = client.Get("/connectors/sql/integration-exists", {{"X-Api-Key", key}});
    ASSERT_TRUE(route);
    EXPECT_EQ(route->status, 401);
    EXPECT_EQ(nlohmann::json::parse(route->body, nullptr, false)["detail"], missing);
}

TEST_F(ServeCommand, BadOptionsAreUsageErrors) {
    pid_ = ::fork();
    if (pid_ == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDERR_FILENO);
        ::execl(VESK_BINARY, VESK_BINARY, "serve", "--port", "99999", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    EXPECT_EQ(wait_exit(20s), 2);
}

// A redis-server of the test's own whose password holds every character a URL gives a
// meaning to; `encoded` is that password as VESK_REDIS_URL writes it.
struct GuardedRedis {
    static constexpr const char* kPassword = "Pw/9+@:%Secret#?";
    static constexpr const char* kEncoded = "Pw%2F9%2B%40%3A%25Secret%23%3F";

    explicit GuardedRedis(const std::filesystem::path& dir) : server(dir.string()) {
        vesk_core::redis::RedisConnection admin(vesk_core::redis::RedisUrl::parse(server.url()), 2s);
        const auto reply = admin.command({"CONFIG", "SET", "requirepass", kPassword});
        if (reply.is_error()) throw std::runtime_error("requirepass refused: " + reply.str);
    }
    // redis://:<encoded>@127.0.0.1:<port>/0
    std::string url() const {
        const std::string plain = server.url();
        return "redis://:" + std::string(kEncoded) + "@" + plain.substr(std::string("redis://").size());
    }

    vesk_test::RedisServer server;
};

std::filesystem::path made_dir(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    return dir;
}

// The done-when of a password with "/" and "+": `vesk serve` reaches its Redis (the start
// pings it) through the percent-encoded address, and its log holds the password in no form.
TEST_F(ServeCommand, ServesWithARedisPasswordGivenPercentEncoded) {
    if (!std::filesystem::exists("/usr/bin/redis-server")) GTEST_SKIP() << "no redis-server";
    const GuardedRedis redis(made_dir(dir_ / "r"));
    const int port = start({{"VESK_REDIS_URL", redis.url()}});
    std::ifstream in(dir_ / "serve.log");
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(port, 0) << log;
    EXPECT_NE(log.find("Cache on Redis"), std::string::npos) << log;
    for (const std::string& secret : {std::string(GuardedRedis::kPassword), std::string(GuardedRedis::kEncoded),
                                     std::string("Pw/9"), std::string("Pw%2F9")}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    }
    httplib::Client client("127.0.0.1", port);
    const auto res = client.Get("/no/such/route");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
    ::kill(pid_, SIGTERM);
    EXPECT_EQ(wait_exit(20s), 0);
}

// 400 calls at once at an open-file limit of 64 and of 256, half of them SQL integration
// creations (a database connection and a store write each), half GitHub link starts (an
// OAuth2 state in Redis): whatever had no descriptor is 503 naming the limit with
// Retry-After, never the caller's fault (400) and never "Cache unavailable"; each creation
// answered 200 is in the store and no refused one is.
TEST_F(ServeCommand, AtASmallOpenFileLimitNoRoadBlamesTheCallerOrTheCache) {
    std::string database_url;
    VESK_REQUIRE_SERVICE("VESK_TEST_POSTGRES_URL", database_url);
    if (!std::filesystem::exists("/usr/bin/redis-server")) GTEST_SKIP() << "no redis-server";
    const GuardedRedis redis(made_dir(dir_ / "r"));
    vesk_test::FakeGithubServer github;
    std::map<std::string, std::string> env = github.settings();
    env["VESK_REDIS_URL"] = redis.url();
    env["VESK_API_URL"] = "https://vesk.example";  // the address of the link's way back
    env["VESK_HTTP_THREADS"] = "512";

    ASSERT_GT(start(env), 0);  // makes the store the commands below write to
    ::kill(pid_, SIGTERM);
    ASSERT_EQ(wait_exit(20s), 0);
    const std::string data = (dir_ / "var").string();
    const std::string vesk = std::string(VESK_BINARY);
    const std::string key = command_output(vesk + " client create app --data-dir " + data + " 2>/dev/null");
    const std::string token = command_output(vesk + " user create alice --client-key " + key + " --data-dir " + data +
                                             " 2>/dev/null | sed -n 's/^token=//p'");
    ASSERT_FALSE(key.empty());
    ASSERT_FALSE(token.empty());
    const httplib::Headers caller{{"X-Api-Key", key}, {"Authorization", "Bearer " + token}};

    for (const rlim_t open_files : {rlim_t{64}, rlim_t{256}}) {
        SCOPED_TRACE("open-file limit " + std::to_string(open_files));
        std::filesystem::remove(dir_ / "serve.log");
        const int port = start(env, open_files);
        ASSERT_GT(port, 0) << "vesk serve did not start at this limit";
        const std::string prefix = "l" + std::to_string(open_files) + "-";
        const auto call = [&](int i) {
            httplib::Client client("127.0.0.1", port);
            client.set_connection_timeout(60, 0);
            client.set_read_timeout(60, 0);
            if (i % 2 == 0) {
                const nlohmann::json body{{"auth_type", "custom"},
                                          {"configuration", {{"url", database_url}, {"identifier", prefix + std::to_string(i)}}}};
                return client.Post("/connectors/sql/integrations", caller, body.dump(), "application/json");
            }
            return client.Post("/connectors/github/integrations", caller, R"({"callback_url": "https://app.example/cb"})",
                               "application/json");
        };
        const std::string limit = "open-file limit (" + std::to_string(open_files) + " descriptors)";
        std::mutex mutex;
        std::map<std::string, int> counts;  // "sql 200", "link 503", ...; status 0: no answer
        std::vector<std::string> odd;
        std::set<std::string> created;
        std::vector<std::thread> callers;
        for (int i = 0; i < 400; ++i) {
            callers.emplace_back([&, i] {
                const auto res = call(i);
                const std::lock_guard lock(mutex);
                const std::string road = i % 2 == 0 ? "sql" : "link";
                const int status = res ? res->status : 0;
                ++counts[road + " " + std::to_string(status)];
                if (status == 200) {
                    if (road == "sql") created.insert(prefix + std::to_string(i));
                    return;
                }
                const bool named = status == 503 && res->body.find(limit) != std::string::npos &&
                                   res->body.find("try again in 1 s") != std::string::npos &&
                                   res->get_header_value("Retry-After") == "1";
                if (!named) odd.push_back(road + " " + std::to_string(status) + " " + (res ? res->body : ""));
            });
        }
        for (auto& caller_thread : callers) caller_thread.join();
        std::string summary;
        for (const auto& [what, count] : counts) summary += " " + what + ":" + std::to_string(count);
        EXPECT_TRUE(odd.empty()) << odd.size() << " answers neither 200 nor a 503 naming the limit, first: "
                                 << odd.front() << ";" << summary;
        std::cout << "400 calls at once, open-file limit " << open_files << ":" << summary << " (road status:calls)"
                  << std::endl;
        ::kill(pid_, SIGTERM);
        EXPECT_EQ(wait_exit(20s), 0);

        // The store holds exactly the creations answered 200.
        vesk_core::store::DatabaseOptions options;
        options.target = data + "/vesk.db";
        options.pool_size = 1;
        const auto store = vesk_core::store::Database::open(options);
        const auto stored = store->query_text(
            "SELECT COUNT(*) FROM integrations WHERE connector = 'sql' AND user_identifier LIKE :prefix", {prefix + "%"});
        EXPECT_EQ(stored, std::to_string(created.size())) << summary;
    }
}

}  // namespace
