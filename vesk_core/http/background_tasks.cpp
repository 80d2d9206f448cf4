#include "vesk_core/http/background_tasks.hpp"

#include <exception>

#include "vesk_core/log/log.hpp"

namespace vesk_core::http {

BackgroundRunner::BackgroundRunner(std::size_t threads) {
    if (threads == 0) threads = 1;
    threads_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

BackgroundRunner::~BackgroundRunner() { shutdown(); }

void BackgroundRunner::submit(std::vector<BackgroundTask> tasks) {
    if (tasks.empty()) return;
    {
        std::lock_guard lock(mutex_);
        if (!stopping_) {
            queue_.push_back(std::move(tasks));
            wake_.notify_one();
            return;
        }
    }
    run_all(tasks);
}

void BackgroundRunner::shutdown() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& thread : threads_) {
        if (thread.joinable()) thread.join();
    }
    threads_.clear();
}

void BackgroundRunner::work() {
    for (;;) {
        std::vector<BackgroundTask> tasks;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;  // stopping and drained
            tasks = std::move(queue_.front());
            queue_.pop_front();
        }
        run_all(tasks);
    }
}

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
