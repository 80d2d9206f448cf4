#pragma once
// The `vesk serve` child of bench_hostile_memory: a data folder of its own with one client
// and one end user made by the CLI first, a free loopback port, the fakes' addresses and
// the caller's settings in its environment, optionally pinned to CPUs of its own; and its
// resident size read from /proc.
#include <httplib.h>
#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/child_processes.hpp"
#include "support/free_port.hpp"

namespace vesk_bench {

using Settings = std::map<std::string, std::string>;

struct HostileOptions {
    int settle_seconds = 60;
    bool keep_files = false;
    int calls_per_case = 1;          // --calls N: the same call N times in a row, measured after the last
    bool keep_alive_client = false;  // --keep-alive: the connection stays open through the settling
    std::string vesk_binary;
    std::string server_cpus;  // --server-cpus LIST: taskset for `vesk serve` (empty: not pinned)
    Settings settings;        // --setting KEY=VALUE: passed to the server as given, over the case's own
    // The concurrent mode (--concurrent N).
    int concurrent_calls = 0;
    std::vector<std::string> mix;  // --mix: the cases the calls are spread over, round-robin
    long rss_cap_mb = 6000;        // --rss-cap-mb: a server past it is killed, the run reported so
    int call_timeout_seconds = 180;
    std::string postgres_url;  // --postgres-url, else VESK_TEST_POSTGRES_URL
    // The storm mode (--storms K): K storms, each followed by heavy SQL calls.
    int storms = 0;
    int heavy_calls = 20;          // --heavy-calls
    int heavy_delay_seconds = 10;  // --heavy-delay
    std::string snapshot_dir;      // --snapshots DIR: the server's smaps and status where each storm's RSS is read
    // The connection roads (bench/hostile_slow_callers.hpp).
    int slow_readers = 0;          // --slow-readers N
    long reader_rate = 640 * 1024;  // --reader-rate B/s
    int idle_readers = 0;          // --idle-readers N
    int trickled_bodies = 0;       // --trickled-bodies N
    int drained_at_cap = 0;        // --drained-at-cap N
    int road_seconds = 60;         // --road-seconds S
};

struct Memory {
    long hwm_kb = -1;
    long rss_kb = -1;
};

inline Memory memory_of(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    Memory out;
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) out.hwm_kb = std::stol(line.substr(6));
        if (line.rfind("VmRSS:", 0) == 0) out.rss_kb = std::stol(line.substr(6));
    }
    return out;
}

// The children get this program's environment plus their settings: with only the path,
// home, temporary folder and language left in it, no setting of the caller's shell
// changes a default.
inline void keep_only_basic_environment() {
    std::vector<std::pair<std::string, std::string>> kept;
    for (const char* name : {"PATH", "HOME", "TMPDIR", "LANG"}) {
        if (const char* value = std::getenv(name)) kept.emplace_back(name, value);
    }
    ::clearenv();
    for (const auto& [name, value] : kept) ::setenv(name.c_str(), value.c_str(), 1);
}

inline std::string text_of_file(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class ServeProcess {
public:
    ServeProcess(const HostileOptions& options, Settings settings) : options_(options), settings_(std::move(settings)) {
        for (const auto& [name, value] : options_.settings) settings_[name] = value;
        char pattern[] = "/tmp/vesk-hostile-memory-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
        dir_ = pattern;
        log_ = dir_ + "/serve.log";
        const std::string data = "--data-dir=" + dir_ + "/data";
        std::filesystem::create_directories(dir_ + "/data");
        key_ = first_line(cli({"client", "create", "bench", data}));
        const std::string issued = cli({"user", "create", "ada@example.com", "--client-key", key_, data});
        const auto at = issued.find("token=");
        if (key_.empty() || at == std::string::npos) throw std::runtime_error("the CLI made no client or user: " + issued);
        token_ = first_line(issued.substr(at + 6));

        port_ = vesk_test::unused_loopback_port();
        settings_["VESK_API_URL"] = base_url();
        settings_.emplace("VESK_LOG_LEVEL", "info");
        std::vector<std::string> args{"serve", "--host", "127.0.0.1", "--port", std::to_string(port_), data};
        std::string program = options_.vesk_binary;
        if (!options_.server_cpus.empty()) {
            // taskset execs the server in its own process: the child's pid is the server's.
            args.insert(args.begin(), {"-c", options_.server_cpus, program});
            program = "/usr/bin/taskset";
        }
        serve_ = std::make_unique<vesk_test::ChildProcess>(program, args, settings_, log_);
        const std::string listening = " on http://127.0.0.1:" + std::to_string(port_);
        const bool up = vesk_test::wait_until(
            [&] { return text_of_file(log_).find(listening) != std::string::npos || !serve_->running(); },
            std::chrono::seconds(60));
        if (!serve_->running()) throw std::runtime_error("vesk serve exited: " + text_of_file(log_).substr(0, 2000));
        if (!up) throw std::runtime_error("vesk serve did not start");
    }
    ~ServeProcess() {
        // SIGTERM first, for a clean end; what still runs after that gets the child's SIGKILL.
        serve_->kill(SIGTERM);
        serve_->wait(std::chrono::seconds(30));
        serve_.reset();
        if (!options_.keep_files) std::filesystem::remove_all(dir_);
    }
    ServeProcess(const ServeProcess&) = delete;
    ServeProcess& operator=(const ServeProcess&) = delete;

    pid_t pid() const noexcept { return serve_->pid(); }
    bool running() { return serve_->running(); }
    void kill_now() { serve_->kill(SIGKILL); }
    int port() const noexcept { return port_; }
    std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    const std::string& dir() const noexcept { return dir_; }
    httplib::Headers user() const { return {{"X-Api-Key", key_}, {"Authorization", "Bearer " + token_}}; }
    // The X-Api-Key of an MCP caller acting as the user.
    std::string user_mcp_key() const { return key_ + ":" + token_; }

private:
    static std::string first_line(const std::string& text) {
        std::string line = text.substr(0, text.find('\n'));
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        return line;
    }
    // What `vesk <words>` writes on standard output. The shell sends its standard error,
    // where the CLI talks to a person, to a file of its own, so the output is the key and
    // token lines alone.
    std::string cli(const std::vector<std::string>& words) {
        const std::string errors = dir_ + "/cli.log";
        std::vector<std::string> args{"-c", "exec \"$@\" 2>>\"$0\"", errors, options_.vesk_binary};
        args.insert(args.end(), words.begin(), words.end());
        const auto run = vesk_test::run_program("/bin/sh", args, settings_, std::chrono::seconds(120));
        if (run.status != 0) throw std::runtime_error("vesk " + words.front() + " failed: " + text_of_file(errors));
        return run.output;
    }

    const HostileOptions& options_;
    Settings settings_;
    std::string dir_;
    std::string log_;
    std::string key_;
    std::string token_;
    int port_ = 0;
    std::unique_ptr<vesk_test::ChildProcess> serve_;
};

}  // namespace vesk_bench
