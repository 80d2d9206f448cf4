#include "vesk_core/http/background_tasks.hpp"

#include <exception>

#include "vesk_core/log/log.hpp"

namespace vesk_core::http {

BackgroundRunner::BackgroundRunner(std::size_t threads) : pool_(threads) {}

BackgroundRunner::~BackgroundRunner() { shutdown(); }

void BackgroundRunner::submit(std::vector<BackgroundTask> tasks) {
    if (tasks.empty()) return;
    WorkerPool::Job job = [tasks = std::move(tasks)]() mutable { run_all(tasks); };
    if (!pool_.submit(job)) job();
}

void BackgroundRunner::shutdown() { pool_.shutdown(); }

void BackgroundRunner::run_all(std::vector<BackgroundTask>& tasks) noexcept {
    for (auto& task : tasks) {
        try {
            if (task) task();
        } catch (const std::exception& error) {
            log::get("vesk_core.http")->error("Background task failed: {}", error.what());
        } catch (...) {
            log::get("vesk_core.http")->error("Background task failed with an unknown error");
        }
    }
    tasks.clear();
}

}  // namespace vesk_core::http
