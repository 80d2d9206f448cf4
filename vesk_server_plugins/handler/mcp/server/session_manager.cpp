#include "vesk_server_plugins/handler/mcp/server/session_manager.hpp"

#include <stdexcept>

namespace vesk_server_plugins::handler::mcp::server {

RunScope& RunScope::operator=(RunScope&& other) noexcept {
    if (this != &other) {
        close();
        manager_ = other.manager_;
        other.manager_ = nullptr;
    }
    return *this;
}

void RunScope::close() noexcept {
    if (manager_) manager_->stop();
    manager_ = nullptr;
}

RunScope SessionManager::run() {
    auto expected = State::kNew;
    if (!state_.compare_exchange_strong(expected, State::kRunning, std::memory_order_acq_rel)) {
        throw std::logic_error("The MCP server " + server_name_ + " can be run only once");
    }
    return RunScope(*this);
}

}  // namespace vesk_server_plugins::handler::mcp::server
