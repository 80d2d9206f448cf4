#pragma once
// A bounded pool of threads that run submitted jobs in arrival order.
//
// Threads are made on demand up to `max_threads`, so a pool sized for a burst of blocking
// handlers costs nothing while traffic is light. Of its jobs only `max_running` run at once
// unless some wait in a `threading::BlockingRegion` (outbound calls, databases): a waiting
// job frees its place for the next one. Hundreds of runnable threads on a few cores would
// serve every request late (each gets a slice in turn), so CPU-bound handlers queue instead.
// A job may also wait without saying so (a lock another job holds, a child process): when
// jobs are queued and none has started for one `stall_tick`, the pool lets more run, twice
// as many each further tick, until the queue empties.
// A thread that has had no job for `idle_exit` ends, unless it is the pool's last, so that
// what a burst made (stacks, per-thread parsers and handles) goes back to the system once
// the burst is over; the warmest thread stays to serve light traffic with its connections.
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "vesk_core/threading/blocking_region.hpp"

namespace vesk_core::http {

class WorkerPool : private threading::BlockingObserver {
public:
    using Job = std::function<void()>;
    static constexpr std::chrono::milliseconds kDefaultStallTick{2};
    static constexpr std::chrono::milliseconds kDefaultIdleExit{10'000};

    // max_running 0 (or not below max_threads): every thread may run at once.
    explicit WorkerPool(std::size_t max_threads, std::size_t max_running = 0,
                        std::chrono::milliseconds stall_tick = kDefaultStallTick,
                        std::chrono::milliseconds idle_exit = kDefaultIdleExit);
    ~WorkerPool();  // shutdown()
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues the job; false (and the job is not taken) once the pool is shutting down.
    bool submit(Job& job);
    // Lets every queued job finish, then joins the threads. Later submits are refused.
    void shutdown();

    std::size_t thread_count() const;
    // From a job: more jobs run than the limit allows (waits that ended brought them back),
    // or others wait for a place. A job that could go on with new work should queue it instead.
    bool over_limit() const;
    // Jobs on the CPU now: started, not finished, and not in a blocking region.
    std::size_t running() const { return running_.load(); }

private:
    struct Worker {
        std::condition_variable wake;
        std::optional<Job> job;  // handed over by the pool; the thread sleeps until it is set
        std::thread thread;
    };

    void blocking_begins() noexcept override;
    void blocking_ends() noexcept override;

    std::size_t limit() const { return max_running_ + boost_.load(); }
    // Threads handed a job under the lock, woken once it is released: a thread woken while
    // the lock is held would at once wait for it again.
    class Wakes {
    public:
        Wakes() = default;
        Wakes(const Wakes&) = delete;
        Wakes& operator=(const Wakes&) = delete;
        ~Wakes();
        void add(Worker& worker);

    private:
        std::array<Worker*, 8> workers_{};
        std::size_t count_ = 0;
    };

    // Hands queued jobs to idle (or new) threads while the running limit allows. The caller
    // declares `wakes` before taking the lock, so its end comes after the unlock.
    void dispatch_locked(Wakes& wakes);
    // Takes the queue's first job for a thread; the caller has checked the limit.
    Job take_locked();
    void work(Worker& self);
    // An idle thread leaves the pool: its Worker is erased and its handle kept in left_;
    // gives back the thread that left before it, for the leaving one to join.
    std::thread leave_locked(Worker& self);
    void watch();

    const std::size_t max_threads_;
    const std::size_t max_running_;
    const std::chrono::milliseconds stall_tick_;
    const std::chrono::milliseconds idle_exit_;
    mutable std::mutex mutex_;
    std::deque<Job> queue_;
    std::list<Worker> workers_;    // stable addresses; only idle threads leave it, before shutdown begins
    std::thread left_;             // the last thread that left, until it is joined
    std::vector<Worker*> idle_;    // last in, first out: the warmest thread runs next
    // The counts change under mutex_ but are read without it: a job entering or leaving a
    // blocking region (several times a request) takes the lock only when jobs are queued.
    // Entering lowers running_, then reads queued_; submit raises queued_, then reads
    // running_ (both sequentially consistent), so one of the two always sees the other and
    // a queued job never waits behind a place that was freed.
    std::atomic<std::size_t> running_{0};  // jobs started, not finished and not in a blocking region
    std::atomic<std::size_t> queued_{0};   // queue_.size()
    std::atomic<std::size_t> boost_{0};    // places lent by the stall watch, until the queue empties
    std::uint64_t starts_ = 0;
    bool stopping_ = false;
    bool watch_dormant_ = false;   // the watch sleeps until jobs queue behind the limit
    std::condition_variable watch_wake_;
    std::thread watcher_;
};

}  // namespace vesk_core::http
