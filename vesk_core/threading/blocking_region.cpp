#include "vesk_core/threading/blocking_region.hpp"

#include <utility>

namespace vesk_core::threading {
namespace {

thread_local BlockingObserver* current_observer = nullptr;

}  // namespace

void observe_blocking(BlockingObserver* observer) noexcept { current_observer = observer; }

BlockingRegion::BlockingRegion() noexcept : observer_(std::exchange(current_observer, nullptr)) {
    if (observer_ != nullptr) observer_->blocking_begins();
}

BlockingRegion::~BlockingRegion() {
    if (observer_ == nullptr) return;
    observer_->blocking_ends();
    current_observer = observer_;
}

}  // namespace vesk_core::threading
