#include "vesk_server_plugins/background_task/utils.hpp"

#include <exception>

#include "vesk_core/log/log.hpp"
#include "vesk_core/tasks/task_app.hpp"
#include "vesk_core/tasks/task_registry.hpp"

namespace vesk_server_plugins::background_task {
namespace {

const std::shared_ptr<spdlog::logger>& logger() {
    static const auto log = vesk_core::log::get("vesk_server_plugins.background_task.utils");
    return log;
}

void log_failure(const char* what) noexcept {
    try {
        logger()->error("Failed to check worker availability: {}", what);
    } catch (...) {
    }
}

}  // namespace

bool is_worker_available(vesk_core::tasks::TaskApp& app, std::chrono::milliseconds timeout) noexcept {
    try {
        const auto replies = app.ping(timeout);
        if (replies.empty()) {
            logger()->info("Worker available: []");
        } else {
            logger()->info("Worker available: True");
        }
        return !replies.empty();
    } catch (const std::exception& error) {
        log_failure(error.what());
    } catch (...) {
        log_failure("unknown error");
    }
    return false;
}

bool is_worker_available(std::chrono::milliseconds timeout) noexcept {
    std::shared_ptr<vesk_core::tasks::TaskApp> app;
    try {
        app = vesk_core::tasks::current_app();
    } catch (const std::exception& error) {
        log_failure(error.what());
        return false;
    } catch (...) {
        log_failure("unknown error");
        return false;
    }
    return is_worker_available(*app, timeout);
}

}  // namespace vesk_server_plugins::background_task
