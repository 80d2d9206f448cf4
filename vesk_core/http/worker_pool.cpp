#include "vesk_core/http/worker_pool.hpp"

#include <exception>

#include "vesk_core/log/log.hpp"

namespace vesk_core::http {

WorkerPool::WorkerPool(std::size_t max_threads) : max_threads_(max_threads == 0 ? 1 : max_threads) {}

WorkerPool::~WorkerPool() { shutdown(); }

bool WorkerPool::submit(Job& job) {
    std::unique_lock lock(mutex_);
    if (stopping_) return false;
    queue_.push_back(std::move(job));
    // Only idle threads that are not already woken for an earlier job count as free.
    if (idle_ >= queue_.size()) {
        lock.unlock();
        wake_.notify_one();
    } else if (threads_.size() < max_threads_) {
        threads_.emplace_back([this] { work(); });
    } else {
        lock.unlock();
        wake_.notify_one();
    }
    return true;
}

void WorkerPool::shutdown() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        threads.swap(threads_);
    }
    wake_.notify_all();
    for (auto& thread : threads) {
        if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
        else if (thread.joinable()) thread.detach();  // a job that shuts its own pool down
    }
}

std::size_t WorkerPool::thread_count() const {
    std::lock_guard lock(mutex_);
    return threads_.size();
}

void WorkerPool::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (queue_.empty()) {
            if (stopping_) return;
            ++idle_;
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            --idle_;
            continue;
        }
        Job job = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        try {
            job();
        } catch (const std::exception& error) {
            log::get("vesk_core.http")->error("A pooled job failed: {}", error.what());
        } catch (...) {
            log::get("vesk_core.http")->error("A pooled job failed with an unknown error");
        }
        job = nullptr;  // its captures go before the lock is taken again
        lock.lock();
    }
}

}  // namespace vesk_core::http
