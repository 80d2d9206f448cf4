#pragma once
// The run scope of one MCP server: the server answers requests only while its scope is
// open. A stateless server keeps no sessions, so the scope is all there is to manage;
// like any run scope it is entered once per server and left at shutdown.
#include <atomic>
#include <string>

namespace vesk_server_plugins::handler::mcp::server {

class SessionManager;

// Open while it lives; leaving it (destruction) stops the server's request handling.
class RunScope {
public:
    RunScope() = default;
    explicit RunScope(SessionManager& manager) : manager_(&manager) {}
    RunScope(RunScope&& other) noexcept : manager_(other.manager_) { other.manager_ = nullptr; }
    RunScope& operator=(RunScope&& other) noexcept;
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;
    ~RunScope() { close(); }

    void close() noexcept;

private:
    SessionManager* manager_ = nullptr;
};

class SessionManager {
public:
    explicit SessionManager(std::string server_name) : server_name_(std::move(server_name)) {}

    // Opens the scope. A second call, also after the first scope was left, throws
    // std::logic_error: a stopped server is not restarted.
    RunScope run();
    bool running() const noexcept { return state_.load(std::memory_order_acquire) == State::kRunning; }

private:
    friend class RunScope;
    enum class State { kNew, kRunning, kStopped };
    void stop() noexcept { state_.store(State::kStopped, std::memory_order_release); }

    std::string server_name_;
    std::atomic<State> state_{State::kNew};
};

}  // namespace vesk_server_plugins::handler::mcp::server
