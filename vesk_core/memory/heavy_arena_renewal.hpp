#pragma once
// When the heavy-work arena (heavy_work_arena.hpp) may be emptied and built again. jemalloc
// keeps an arena's metadata, a descriptor for every slab and extent it held at once, until
// the arena is destroyed, and destroying it discards whatever it still holds. So it is
// destroyed only once it holds nothing at all, and has held nothing for two looks in a row
// with nothing moving between them: no thread inside, none gone in, no block handed out or
// given back. A block a thread freed still counts while it waits in that thread's cache, and
// a free that has counted itself finishes within microseconds, not within a look's period.
//
// An arena that has gone still but keeps a few blocks (a record some call made for good) is
// retired instead: heavy calls go to a new arena, and the retired one is destroyed once its
// last blocks are freed, by the same rule.
#include <cstddef>
#include <cstdint>
#include <optional>

namespace vesk_core::memory {

// What one look at the heavy-work arena sees.
struct HeavyArenaLook {
    std::size_t allocated = 0;   // bytes in blocks handed out and not given back, cached ones too
    std::uint64_t moves = 0;     // blocks handed out and given back, ever
    std::size_t metadata = 0;    // bytes of the arena's own metadata
    std::size_t free_pages = 0;  // pages it holds freed and not yet handed back
    std::uint64_t entries = 0;   // times a thread went in, ever
    int inside = 0;              // threads in it now

    bool still_since(const HeavyArenaLook& before) const noexcept {
        return inside == 0 && before.inside == 0 && moves == before.moves && entries == before.entries &&
               allocated == before.allocated;
    }
};

class HeavyArenaRenewal {
public:
    enum class Step {
        kKeep,    // in use, moving, or not worth renewing
        kRenew,   // empty and still: destroy it
        kRetire,  // still, with no more than a few blocks left: new heavy calls go elsewhere
    };

    // A fresh arena holds a few hundred KiB of metadata; renewing one that holds less than
    // `worth_bytes` gains nothing. One still but for at most `leftover_bytes` is retired.
    HeavyArenaRenewal(std::size_t worth_bytes, std::size_t leftover_bytes) noexcept
        : worth_bytes_(worth_bytes), leftover_bytes_(leftover_bytes) {}
    Step next_step(const HeavyArenaLook& now) noexcept;
    // After a renewal or a retirement: the next arena is looked at afresh.
    void renewed() noexcept { before_.reset(); }

private:
    std::size_t worth_bytes_;
    std::size_t leftover_bytes_;
    std::optional<HeavyArenaLook> before_;  // the look before
};

}  // namespace vesk_core::memory
