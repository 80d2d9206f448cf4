#include "vesk_core/helpers/heavy_arena_renewal.hpp"

namespace vesk_core::helpers {

bool HeavyArenaRenewal::time_to_renew(const HeavyArenaLook& now) noexcept {
    if (!now.empty()) {
        empty_look_.reset();
        return false;
    }
    const bool still = empty_look_ && empty_look_->same_as(now);
    empty_look_ = now;
    return still && now.metadata >= worth_bytes_;
}

}  // namespace vesk_core::helpers
