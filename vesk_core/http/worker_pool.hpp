#pragma once
// A bounded pool of threads that run submitted jobs in arrival order. Threads are made on
// demand (a job arrives and every thread is busy) up to the bound, so a pool sized for a
// burst of blocking handlers costs nothing while traffic is light.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vesk_core::http {

class WorkerPool {
public:
    using Job = std::function<void()>;

    explicit WorkerPool(std::size_t max_threads);
    ~WorkerPool();  // shutdown()
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues the job; false (and the job is not taken) once the pool is shutting down.
    bool submit(Job& job);
    // Lets every queued job finish, then joins the threads. Later submits are refused.
    void shutdown();

    std::size_t thread_count() const;

private:
    void work();

    const std::size_t max_threads_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> queue_;
    std::size_t idle_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace vesk_core::http
