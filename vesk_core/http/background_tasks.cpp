#include "vesk_core/http/background_tasks.hpp"

#include <exception>

#include "vesk_core/http/stop_grace.hpp"
#include "vesk_core/log/log.hpp"
#include "vesk_core/log/log_text.hpp"

namespace vesk_core::http {

BackgroundRunner::BackgroundRunner(std::size_t threads) : pool_(threads) {}

BackgroundRunner::~BackgroundRunner() { shutdown(); }

void BackgroundRunner::submit(std::vector<BackgroundTask> tasks) {
    if (tasks.empty()) return;
    // The tasks spend what is left of the budget of the call that queued them.
    WorkerPool::Job job = [this, tasks = std::move(tasks), budget = threading::shared_call_budget()]() mutable {
        const threading::AbandonmentScope until_the_stop(abandonment_);
        const threading::CallBudgetScope within_the_call(std::move(budget));
        run_all(tasks);
    };
    if (!pool_.submit(job)) job();
}

void BackgroundRunner::abandon_at(std::chrono::steady_clock::time_point deadline) noexcept {
    const auto ticks = deadline.time_since_epoch().count();
    auto held = deadline_.load();
    while ((held == 0 || ticks < held) && !deadline_.compare_exchange_weak(held, ticks)) {
    }
}

void BackgroundRunner::shutdown() {
    using Clock = std::chrono::steady_clock;
    abandon_at(Clock::now() + kStopGrace);  // a stop's earlier deadline stays
    const threading::AbandonAtDeadline at_the_deadline(abandonment_, Clock::time_point(Clock::duration(deadline_.load())));
    pool_.shutdown();
}

void BackgroundRunner::run_all(std::vector<BackgroundTask>& tasks) noexcept {
    for (auto& task : tasks) {
        try {
            if (task) task();
        } catch (const std::exception& error) {
            log::get("vesk_core.http")->error("Background task failed: {}", log::log_text_of(error));
        } catch (...) {
            log::get("vesk_core.http")->error("Background task failed with an unknown error");
        }
    }
    tasks.clear();
}

}  // namespace vesk_core::http
