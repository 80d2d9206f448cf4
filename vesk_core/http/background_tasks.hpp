#pragma once
// Work a request hands over to run after its response has been sent. The endpoint only
// collects the tasks; the application starts them once the last byte of the response has
// been written, on a small pool of its own, so they never hold up the answer or take a
// connection thread. A task that throws is logged with its error and forgotten.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#include "vesk_core/http/worker_pool.hpp"
#include "vesk_core/threading/abandonment.hpp"
#include "vesk_core/threading/call_budget.hpp"

namespace vesk_core::http {

using BackgroundTask = std::function<void()>;

// The tasks one request collected, in the order they were added.
class BackgroundTasks {
public:
    void add_task(BackgroundTask task) { tasks_.push_back(std::move(task)); }
    bool empty() const noexcept { return tasks_.empty(); }
    std::size_t size() const noexcept { return tasks_.size(); }
    // Hands the tasks over and leaves this list empty.
    std::vector<BackgroundTask> take() { return std::exchange(tasks_, {}); }

private:
    std::vector<BackgroundTask> tasks_;
};

// A fixed pool that runs submitted task lists, each list's tasks in order on one thread.
// Destruction (or shutdown()) lets queued work finish, then joins the threads; work still
// running at the stop's deadline is abandoned (threading/abandonment.hpp): its outside
// calls are refused, so it ends and the stop waits no longer.
class BackgroundRunner {
public:
    explicit BackgroundRunner(std::size_t threads);
    ~BackgroundRunner();
    BackgroundRunner(const BackgroundRunner&) = delete;
    BackgroundRunner& operator=(const BackgroundRunner&) = delete;

    // Queues the tasks; after shutdown they are run on the caller's thread instead, so
    // nothing a request handed over is silently dropped.
    void submit(std::vector<BackgroundTask> tasks);
    // The stop's deadline (the earliest one given stays); without one, shutdown() grants
    // kStopGrace from its call.
    void abandon_at(std::chrono::steady_clock::time_point deadline) noexcept;
    void shutdown();

    // Runs the tasks in order, logging (never propagating) what each throws.
    static void run_all(std::vector<BackgroundTask>& tasks) noexcept;

private:
    threading::Abandonment abandonment_;
    std::atomic<std::chrono::steady_clock::rep> deadline_{0};  // ticks since the clock's epoch; 0: none
    WorkerPool pool_;  // last: joined before what its jobs read goes
};

}  // namespace vesk_core::http
