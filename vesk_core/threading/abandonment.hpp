#pragma once
// Work whose result nobody will take any more: a request whose caller has gone, or work
// still running when its process stops. Whoever learns it (the HTTP engine, a pool's
// stop) abandons the work; the thread doing it sees that at its next outside call, which
// the outbound client refuses instead of making (and a transfer in progress is cut), so
// a handler or task stops without any code of its own for it.
//
// The work's thread holds an AbandonmentScope for as long as it runs the work; the
// check, work_abandoned(), is one thread-local read and one atomic load.
#include <atomic>
#include <chrono>
#include <thread>

namespace vesk_core::threading {

enum class AbandonReason { kNone, kCallerGone, kStopping };

class Abandonment {
public:
    // The first reason stays.
    void abandon(AbandonReason reason) noexcept {
        AbandonReason none = AbandonReason::kNone;
        reason_.compare_exchange_strong(none, reason);
    }
    bool abandoned() const noexcept { return reason() != AbandonReason::kNone; }
    AbandonReason reason() const noexcept { return reason_.load(std::memory_order_acquire); }

private:
    std::atomic<AbandonReason> reason_{AbandonReason::kNone};
};

// Makes `abandonment` the calling thread's for the scope's length; the one it replaces
// comes back at its end.
class AbandonmentScope {
public:
    explicit AbandonmentScope(const Abandonment& abandonment) noexcept;
    ~AbandonmentScope();
    AbandonmentScope(const AbandonmentScope&) = delete;
    AbandonmentScope& operator=(const AbandonmentScope&) = delete;

private:
    const Abandonment* previous_;
};

// The abandonment of the work the calling thread does now, or null outside any scope.
const Abandonment* current_abandonment() noexcept;

// Why the calling thread's work was abandoned; kNone when it was not (or it has no scope).
inline AbandonReason work_abandoned() noexcept {
    const Abandonment* abandonment = current_abandonment();
    return abandonment == nullptr ? AbandonReason::kNone : abandonment->reason();
}

// Abandons `abandonment` for kStopping at `deadline`, unless destroyed first: a stop
// that grants running work a grace declares one while it waits for the work to end.
class AbandonAtDeadline {
public:
    AbandonAtDeadline(Abandonment& abandonment, std::chrono::steady_clock::time_point deadline);
    ~AbandonAtDeadline() = default;  // the waiting thread is told to end and joined
    AbandonAtDeadline(const AbandonAtDeadline&) = delete;
    AbandonAtDeadline& operator=(const AbandonAtDeadline&) = delete;

private:
    std::jthread waiter_;
};

}  // namespace vesk_core::threading
