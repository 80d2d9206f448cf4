#include "vesk_core/http/worker_pool.hpp"

#include <algorithm>
#include <exception>
#include <system_error>
#include <utility>

#include "vesk_core/log/log.hpp"
#include "vesk_core/log/log_text.hpp"
#include "vesk_core/memory/memory.hpp"

namespace vesk_core::http {

WorkerPool::WorkerPool(std::size_t max_threads, std::size_t max_running, std::chrono::milliseconds stall_tick,
                       std::chrono::milliseconds idle_exit)
    : max_threads_(std::max<std::size_t>(1, max_threads)),
      max_running_(max_running == 0 ? max_threads_ : std::min(max_running, max_threads_)),
      stall_tick_(std::max(stall_tick, std::chrono::milliseconds{1})),
      idle_exit_(std::max(idle_exit, std::chrono::milliseconds{1})) {
    if (max_running_ < max_threads_) watcher_ = std::thread([this] { watch(); });
}

WorkerPool::~WorkerPool() { shutdown(); }

WorkerPool::Wakes::~Wakes() {
    for (std::size_t i = 0; i < count_; ++i) workers_[i]->wake.notify_one();
}

void WorkerPool::Wakes::add(Worker& worker) {
    if (count_ == workers_.size()) {
        worker.wake.notify_one();  // a burst: the rest wake under the lock
        return;
    }
    workers_[count_++] = &worker;
}

bool WorkerPool::submit(Job& job) {
    Wakes wakes;
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    queue_.push_back(std::move(job));
    queued_.store(queue_.size());
    dispatch_locked(wakes);
    if (!queue_.empty() && watch_dormant_) {
        watch_dormant_ = false;
        watch_wake_.notify_one();
    }
    return true;
}

void WorkerPool::dispatch_locked(Wakes& wakes) {
    while (!queue_.empty() && running_ < limit()) {
        Worker* worker = nullptr;
        if (!idle_.empty()) {
            worker = idle_.back();
            idle_.pop_back();
        } else if (workers_.size() < max_threads_) {
            const memory::OutsideHeavyWork kept_for_the_thread;  // its record and its thread-local storage
            auto& made = workers_.emplace_back();
            try {
                made.thread = std::thread([this, &made] { work(made); });
            } catch (const std::system_error& error) {
                // Out of threads: the job stays queued for a thread that finishes.
                workers_.pop_back();
                log::get("vesk_core.http")->error("No worker thread could be made: {}", error.what());
                return;
            }
            worker = &made;
        } else {
            return;
        }
        worker->job = take_locked();
        wakes.add(*worker);
    }
}

WorkerPool::Job WorkerPool::take_locked() {
    Job job = std::move(queue_.front());
    queue_.pop_front();
    queued_.store(queue_.size());
    ++running_;
    ++starts_;
    if (queue_.empty()) {
        boost_ = 0;
        if (stopping_) {
            for (Worker* idle : idle_) idle->wake.notify_one();
            watch_wake_.notify_all();
        }
    }
    return job;
}

void WorkerPool::work(Worker& self) {
    threading::observe_blocking(this);
    std::unique_lock lock(mutex_);
    for (;;) {
        if (self.job) {
            Job job = std::move(*self.job);
            self.job.reset();
            lock.unlock();
            try {
                job();
            } catch (const std::exception& error) {
                log::get("vesk_core.http")->error("A pooled job failed: {}", log::log_text_of(error));
            } catch (...) {
                log::get("vesk_core.http")->error("A pooled job failed with an unknown error");
            }
            job = nullptr;  // its captures go before the lock is taken again
            lock.lock();
            --running_;
            if (!queue_.empty() && running_ < limit()) self.job = take_locked();
            continue;
        }
        if (stopping_ && queue_.empty()) break;
        idle_.push_back(&self);
        const auto woken = [&] { return self.job.has_value() || (stopping_ && queue_.empty()); };
        // The last thread keeps its place in idle_ while it waits on, and hands back what
        // its jobs left in its heap cache once (a thread that leaves takes its cache along).
        bool cache_handed_back = false;
        while (!self.wake.wait_for(lock, idle_exit_, woken)) {
            if (!stopping_ && workers_.size() > 1) {
                std::thread previous = leave_locked(self);
                lock.unlock();
                threading::observe_blocking(nullptr);
                if (previous.joinable()) previous.join();
                return;
            }
            if (!cache_handed_back) {
                cache_handed_back = true;
                lock.unlock();
                memory::hand_back_heap_cache();
                lock.lock();
            }
        }
        if (!self.job) std::erase(idle_, &self);
    }
    threading::observe_blocking(nullptr);
}

std::thread WorkerPool::leave_locked(Worker& self) {
    std::erase(idle_, &self);
    std::thread previous = std::exchange(left_, std::move(self.thread));
    workers_.remove_if([&self](const Worker& worker) { return &worker == &self; });
    return previous;
}

void WorkerPool::blocking_begins() noexcept {
    --running_;
    if (queued_.load() == 0) return;
    Wakes wakes;
    std::lock_guard lock(mutex_);
    dispatch_locked(wakes);
}

void WorkerPool::blocking_ends() noexcept { ++running_; }

void WorkerPool::watch() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (stopping_ && queue_.empty()) return;
        if (queue_.empty() || running_ < limit()) {
            if (stopping_) {
                // No submit will wake a dormant watch now, and the queued jobs may still
                // stall: look again each tick, releasing the lock the threads need meanwhile.
                watch_wake_.wait_for(lock, stall_tick_);
                continue;
            }
            watch_dormant_ = true;
            watch_wake_.wait(lock, [this] { return !watch_dormant_ || stopping_; });
            watch_dormant_ = false;
            continue;
        }
        // Only a whole tick without a start is a stall: the wait also ends early when it is
        // notified (the shutdown does), which says nothing about the running jobs.
        const auto seen = starts_;
        const bool moved = watch_wake_.wait_for(lock, stall_tick_, [&] { return queue_.empty() || starts_ != seen; });
        if (!moved && running_ >= limit()) {
            const std::size_t lent = boost_.load();
            boost_.store(std::min(max_threads_, lent == 0 ? std::size_t{1} : lent * 2));
            {
                Wakes wakes;
                dispatch_locked(wakes);
                lock.unlock();
            }
            lock.lock();
        }
    }
}

void WorkerPool::shutdown() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        if (queue_.empty()) {
            for (Worker* idle : idle_) idle->wake.notify_one();
        }
        watch_wake_.notify_all();
    }
    // Threads may still be made while queued jobs drain, so the list is walked under the lock.
    std::unique_lock lock(mutex_);
    for (auto it = workers_.begin(); it != workers_.end(); ++it) {
        Worker& worker = *it;
        lock.unlock();
        if (worker.thread.joinable()) {
            if (worker.thread.get_id() == std::this_thread::get_id()) worker.thread.detach();  // a job stopping its own pool
            else worker.thread.join();
        }
        lock.lock();
    }
    std::thread left = std::move(left_);
    lock.unlock();
    if (left.joinable()) left.join();  // it joined the one that left before it
    if (watcher_.joinable()) watcher_.join();
}

bool WorkerPool::over_limit() const { return running_.load() > limit() || queued_.load() != 0; }

std::size_t WorkerPool::thread_count() const {
    std::lock_guard lock(mutex_);
    return workers_.size();
}

}  // namespace vesk_core::http
