#pragma once
// When the heavy-work arena (heavy_work_arena.hpp) may be emptied and built again. jemalloc
// keeps an arena's metadata, a descriptor for every slab and extent it held at once, until
// the arena is destroyed, and destroying it discards whatever it still holds. So it is
// destroyed only once it holds nothing at all, and has held nothing for two looks in a row
// with nothing moving between them: no thread inside, none gone in, no block handed out or
// given back. A block a thread freed still counts while it waits in that thread's cache, and
// a free that has counted itself finishes within microseconds, not within a look's period.
#include <cstddef>
#include <cstdint>
#include <optional>

namespace vesk_core::helpers {

// What one look at the heavy-work arena sees.
struct HeavyArenaLook {
    std::size_t allocated = 0;  // bytes in blocks handed out and not given back, cached ones too
    std::uint64_t moves = 0;    // blocks handed out and given back, ever
    std::size_t metadata = 0;   // bytes of the arena's own metadata
    std::size_t free_pages = 0;  // pages it holds freed and not yet handed back
    std::uint64_t entries = 0;  // times a thread went in, ever
    int inside = 0;             // threads in it now

    bool empty() const noexcept { return allocated == 0 && inside == 0; }
    bool same_as(const HeavyArenaLook& other) const noexcept {
        return moves == other.moves && entries == other.entries;
    }
};

class HeavyArenaRenewal {
public:
    // A fresh arena holds a few hundred KiB of metadata; renewing one that holds less than
    // `worth_bytes` gains nothing.
    explicit HeavyArenaRenewal(std::size_t worth_bytes) noexcept : worth_bytes_(worth_bytes) {}
    bool time_to_renew(const HeavyArenaLook& now) noexcept;
    // After a renewal: the new arena is looked at afresh.
    void renewed() noexcept { empty_look_.reset(); }

private:
    std::size_t worth_bytes_;
    std::optional<HeavyArenaLook> empty_look_;  // the look before, when it found the arena empty
};

}  // namespace vesk_core::helpers
