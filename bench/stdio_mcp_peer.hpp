#pragma once
// An outside MCP server run by node as a child process, speaking newline-delimited
// JSON-RPC on its standard input and output: the peer the MCP benchmarks compare a
// plug-in's tool with. Calls from many threads share the pipe (16 in flight are 16
// outstanding requests), answers are matched to callers by id.
//
// The server's npm package is pinned in a folder under bench/ (package.json and
// package-lock.json) and installed there with `npm ci` on first use.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/piped_child.hpp"
#include "vesk_core/helpers/json_types.hpp"

extern char** environ;

namespace vesk_bench {

struct StdioPeerCommand {
    std::string package_folder;          // holds package.json and package-lock.json
    std::string program;                 // the server's script, relative to package_folder
    std::vector<std::string> node_options;  // before the script (e.g. --import of a preload)
    std::vector<std::string> arguments;     // after the script
    std::map<std::string, std::string> environment;  // added to this process's own
    std::string cpus;  // a taskset CPU list for the server, or empty for anywhere
};

class StdioMcpPeer {
public:
    using Json = vesk_core::Json;

    explicit StdioMcpPeer(const StdioPeerCommand& command) {
        const std::string folder = command.package_folder;
        const std::string program = folder + "/" + command.program;
        if (!std::filesystem::exists(program)) {
            const std::string install = "cd '" + folder + "' && npm ci --no-audit --no-fund --loglevel=error >&2";
            if (std::system(install.c_str()) != 0) throw std::runtime_error("npm ci of the peer server failed in " + folder);
        }
        std::vector<std::string> argv_texts{"node"};
        if (!command.cpus.empty()) argv_texts = {"taskset", "-c", command.cpus, "node"};
        argv_texts.insert(argv_texts.end(), command.node_options.begin(), command.node_options.end());
        argv_texts.push_back(program);
        argv_texts.insert(argv_texts.end(), command.arguments.begin(), command.arguments.end());
        std::vector<std::string> env_texts;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text = *entry;
            if (!command.environment.contains(text.substr(0, text.find('=')))) env_texts.push_back(text);
        }
        for (const auto& [key, value] : command.environment) env_texts.push_back(key + "=" + value);
        std::vector<char*> argv = pointers(argv_texts);
        std::vector<char*> envp = pointers(env_texts);

        const PipedChild child = spawn_piped(argv, envp.data());
        pid_ = child.pid;
        input_ = child.input;
        output_ = ::fdopen(child.output, "r");
        reader_ = std::thread([this] { read_answers(); });
        const Json initialized = call(Json{{"method", "initialize"},
                                           {"params",
                                            {{"protocolVersion", "2024-11-05"}, {"capabilities", Json::object()},
                                             {"clientInfo", {{"name", "bench"}, {"version", "1"}}}}}});
        if (!initialized.contains("result")) throw std::runtime_error("the peer server refused initialize");
        send(Json{{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}});
    }
    ~StdioMcpPeer() {
        ::close(input_);
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        reader_.join();
        std::fclose(output_);
    }
    StdioMcpPeer(const StdioMcpPeer&) = delete;
    StdioMcpPeer& operator=(const StdioMcpPeer&) = delete;

    pid_t pid() const noexcept { return pid_; }  // taskset runs the server in its own place

    // Sends `message` (method and params) with an id of its own and waits for its answer.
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
    static std::vector<char*> pointers(std::vector<std::string>& texts) {
        std::vector<char*> out;
        for (auto& text : texts) out.push_back(text.data());
        out.push_back(nullptr);
        return out;
    }

    void send(const Json& message) {
        const std::string line = message.dump() + "\n";
        const std::lock_guard lock(write_mutex_);
        if (::write(input_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
            throw std::runtime_error("write to the peer server failed");
        }
    }

    void read_answers() {
        char* line = nullptr;
        std::size_t capacity = 0;
        while (::getline(&line, &capacity, output_) > 0) {
            Json message = Json::parse(line, nullptr, false);
            if (!message.is_object() || !message.contains("id") || !message["id"].is_number_integer()) continue;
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

}  // namespace vesk_bench
