#include "vesk_core/threading/abandonment.hpp"

#include <condition_variable>
#include <mutex>
#include <utility>

namespace vesk_core::threading {
namespace {

thread_local const Abandonment* current_work = nullptr;

}  // namespace

AbandonmentScope::AbandonmentScope(const Abandonment& abandonment) noexcept
    : previous_(std::exchange(current_work, &abandonment)) {}

AbandonmentScope::~AbandonmentScope() { current_work = previous_; }

const Abandonment* current_abandonment() noexcept { return current_work; }

AbandonAtDeadline::AbandonAtDeadline(Abandonment& abandonment, std::chrono::steady_clock::time_point deadline)
    : waiter_([&abandonment, deadline](std::stop_token stop) {
          std::mutex mutex;
          std::condition_variable_any wake;
          std::unique_lock lock(mutex);
          // Ends at the deadline, or early when the work ended and the waiter is told to stop.
          wake.wait_until(lock, stop, deadline, [] { return false; });
          if (!stop.stop_requested()) abandonment.abandon(AbandonReason::kStopping);
      }) {}

}  // namespace vesk_core::threading
