/*
 * Takes a turn from one process-wide semaphore in the constructor and gives it back in the
 * destructor.
 */
#include "vesk_core/http/large_parse_turn.hpp"

#include <algorithm>
#include <semaphore>
#include <thread>

#include "vesk_core/threading/blocking_region.hpp"

namespace vesk_core::http {
namespace {

std::counting_semaphore<>& turns() {
    static std::counting_semaphore<> semaphore(LargeParseTurn::capacity());
    return semaphore;
}

}  // namespace

// hardware_concurrency may return 0, which would leave no turn to take.
unsigned LargeParseTurn::capacity() noexcept { return std::max(1u, std::thread::hardware_concurrency()); }

LargeParseTurn::LargeParseTurn(std::chrono::milliseconds wait) {
    granted_ = turns().try_acquire();
    if (granted_ || wait.count() <= 0) return;
    const threading::BlockingRegion waiting;
    granted_ = turns().try_acquire_for(wait);
}

LargeParseTurn::~LargeParseTurn() {
    // Releasing a turn that was not granted would raise the count past the capacity.
    if (granted_) turns().release();
}

}  // namespace vesk_core::http
