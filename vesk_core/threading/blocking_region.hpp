#pragma once
// Marks a stretch in which the current thread waits on something outside the process (a
// socket, a database, a child process) and uses no CPU.
//
// A pool that keeps only as many jobs running as the cores can serve (WorkerPool) lets
// another job start while one of its jobs waits here, so handlers blocked on outbound
// calls do not hold the cores' share, and CPU-bound handlers do not pile up hundreds of
// runnable threads. On a thread no pool watches, a region costs one thread-local read.
namespace vesk_core::threading {

// What a pool does when one of its threads starts and stops waiting.
class BlockingObserver {
public:
    virtual void blocking_begins() noexcept = 0;
    virtual void blocking_ends() noexcept = 0;

protected:
    ~BlockingObserver() = default;
};

// Sets (nullptr: clears) the observer of the calling thread; a pool does it for its own threads.
void observe_blocking(BlockingObserver* observer) noexcept;

class BlockingRegion {
public:
    BlockingRegion() noexcept;
    ~BlockingRegion();
    BlockingRegion(const BlockingRegion&) = delete;
    BlockingRegion& operator=(const BlockingRegion&) = delete;

private:
    // Taken from the thread for the region's length, so a nested region reports nothing.
    BlockingObserver* observer_;
};

}  // namespace vesk_core::threading
