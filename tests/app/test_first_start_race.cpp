// A command and a server's first start on the same new data folder, started a few milliseconds
// apart in either order: the server keeps the store and key it opened, serves, and takes a key
// a command prints.
#include <gtest/gtest.h>
#include <httplib.h>

#include <signal.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/child_processes.hpp"
#include "support/program_run.hpp"
#include "support/temp_dir.hpp"

namespace vesk_app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string file_text(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The port a server's log says it serves on, once that line is whole; 0 before.
int served_port(const fs::path& log) {
    const std::string text = file_text(log);
    const std::string listening = "http://127.0.0.1:";
    const auto at = text.find(listening);
    if (at == std::string::npos) return 0;
    auto end = at + listening.size();
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    if (end == at + listening.size() || end == text.size()) return 0;
    return std::stoi(text.substr(at + listening.size(), end - at - listening.size()));
}

// The settings of a store in the data folder with a generated key, whatever the test's own are.
const std::map<std::string, std::string> kFolderStore{
    {"VESK_DATABASE_URL", ""}, {"VESK_REDIS_URL", ""}, {"VESK_SECRET_KEY", ""}, {"VESK_HTTP_THREADS", "4"}};

// `vesk client create` on the folder: the key it prints, or empty when it failed.
std::string created_client_key(const fs::path& folder, const std::string& name) {
    const auto run = vesk_test::run_shell("env VESK_DATABASE_URL= VESK_SECRET_KEY= VESK_REDIS_URL= " +
                                          std::string(VESK_BINARY) + " client create " + name + " --data-dir " +
                                          folder.string() + " 2>/dev/null");
    std::string key = run.out;
    while (!key.empty() && key.back() == '\n') key.pop_back();
    return run.status == 0 ? key : std::string();
}

// Whether the server takes `key` as a client's: a known key without a user token is told the
// token is missing; an unknown one is told the key is invalid.
bool server_knows_key(int port, const std::string& key, std::string& said) {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(30, 0);  // a loaded machine's sanitized server may be slow to answer
    const auto res = client.Get("/connectors/sql/integration-exists", {{"X-Api-Key", key}});
    if (!res) {
        said = "no answer: " + httplib::to_string(res.error());
        return false;
    }
    said = res->body;
    const auto detail = nlohmann::json::parse(res->body, nullptr, false).value("detail", std::string());
    return res->status == 401 && detail.rfind("The user token is missing", 0) == 0;
}

TEST(FirstStartRace, TheServerKeepsItsStoreAndKeyWhicheverStartsFirst) {
    constexpr int kRoundsEach = 20;
    for (int round = 0; round < 2 * kRoundsEach; ++round) {
        const bool command_first = round % 2 == 0;
        // Before: a refused command 1-3 ms ahead of the server. After: a command 0-20 ms behind it.
        const auto apart = command_first ? std::chrono::microseconds(1000 + (round * 211) % 2000)
                                         : std::chrono::microseconds((round * 1031) % 20000);
        SCOPED_TRACE((command_first ? "a refused command " : "a command ") + std::to_string(apart.count()) + " us " +
                     (command_first ? "before" : "after") + " the server, round " + std::to_string(round));
        const vesk_test::TempDir dir;
        const fs::path folder = dir.path() / "var";
        const fs::path serve_log = dir.path() / "serve.log";
        std::optional<vesk_test::ChildProcess> refused;
        if (command_first) {
            auto bad_key = kFolderStore;
            bad_key["VESK_SECRET_KEY"] = "not-a-key";
            refused.emplace(VESK_BINARY,
                            std::vector<std::string>{"client", "create", "early", "--data-dir", folder.string()},
                            bad_key, (dir.path() / "refused.log").string());
            std::this_thread::sleep_for(apart);
        }
        vesk_test::ChildProcess server(VESK_BINARY,
                                       {"serve", "--host", "127.0.0.1", "--port", "0", "--data-dir", folder.string()},
                                       kFolderStore, serve_log.string());
        std::string key;
        if (!command_first) {
            std::this_thread::sleep_for(apart);
            key = created_client_key(folder, "late");
            EXPECT_FALSE(key.empty()) << "the command beside the server's start failed";
        }
        if (refused) {
            EXPECT_EQ(refused->wait(30s), 1) << file_text(dir.path() / "refused.log");
        }

        int port = 0;
        const auto served_or_ended = [&] { return (port = served_port(serve_log)) > 0 || !server.running(); };
        ASSERT_TRUE(vesk_test::wait_until(served_or_ended, 60s));
        ASSERT_GT(port, 0) << "the server did not serve:\n" << file_text(serve_log);
        EXPECT_TRUE(fs::exists(folder / "vesk.db") && fs::exists(folder / "secret.key")) << file_text(serve_log);
        // A store removed under the server would leave it answering from files no command opens.
        if (key.empty()) key = created_client_key(folder, "after");
        ASSERT_FALSE(key.empty());
        std::string said;
        EXPECT_TRUE(server_knows_key(port, key, said)) << said << "\n" << file_text(serve_log);
        server.kill(SIGTERM);
        EXPECT_EQ(server.wait(20s), 0) << file_text(serve_log);
    }
}

}  // namespace
}  // namespace vesk_app
