#include "vesk_core/memory/heavy_arena_renewal.hpp"

namespace vesk_core::memory {

HeavyArenaRenewal::Step HeavyArenaRenewal::next_step(const HeavyArenaLook& now) noexcept {
    const bool still = before_ && now.still_since(*before_);
    before_ = now;
    if (!still || now.metadata < worth_bytes_) return Step::kKeep;
    if (now.allocated == 0) return Step::kRenew;
    return now.allocated <= leftover_bytes_ ? Step::kRetire : Step::kKeep;
}

}  // namespace vesk_core::memory
