// When the heavy-work arena may be destroyed: only once it has held nothing, with nothing
// moving, for two looks in a row, and only when its metadata is worth handing back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vesk_core/helpers/heavy_arena_renewal.hpp"

namespace {

using vesk_core::helpers::HeavyArenaLook;
using vesk_core::helpers::HeavyArenaRenewal;

constexpr std::size_t kWorth = 1 << 20;

HeavyArenaLook quiet(std::uint64_t moves = 100, std::uint64_t entries = 5) {
    HeavyArenaLook look;
    look.moves = moves;
    look.entries = entries;
    look.metadata = 12 << 20;
    return look;
}

HeavyArenaLook with(HeavyArenaLook look, void (*change)(HeavyArenaLook&)) {
    change(look);
    return look;
}

struct Case {
    std::string name;
    std::vector<HeavyArenaLook> looks;
    std::vector<bool> renew;  // the answer at each look
};

TEST(HeavyArenaRenewal, RenewsOnlyAnArenaThatHeldNothingAndStayedStillForTwoLooks) {
    const std::vector<Case> cases = {
        {"empty and still", {quiet(), quiet()}, {false, true}},
        {"a block still held", {with(quiet(), [](HeavyArenaLook& l) { l.allocated = 256; }), quiet(), quiet()},
         {false, false, true}},
        {"held again between empty looks",
         {quiet(), with(quiet(), [](HeavyArenaLook& l) { l.allocated = 32768; }), quiet(), quiet()},
         {false, false, false, true}},
        {"blocks handed out and given back between the looks", {quiet(100), quiet(104), quiet(104)},
         {false, false, true}},
        {"a thread went in and out between the looks", {quiet(100, 5), quiet(100, 6), quiet(100, 6)},
         {false, false, true}},
        {"a thread inside", {with(quiet(), [](HeavyArenaLook& l) { l.inside = 1; }), quiet(), quiet()},
         {false, false, true}},
        {"too little metadata to be worth it",
         {with(quiet(), [](HeavyArenaLook& l) { l.metadata = 98 << 10; }),
          with(quiet(), [](HeavyArenaLook& l) { l.metadata = 98 << 10; })},
         {false, false}},
    };
    for (const Case& c : cases) {
        HeavyArenaRenewal renewal(kWorth);
        for (std::size_t i = 0; i < c.looks.size(); ++i) {
            EXPECT_EQ(renewal.time_to_renew(c.looks[i]), c.renew[i]) << c.name << ", look " << i;
        }
    }
}

TEST(HeavyArenaRenewal, ANewArenaIsLookedAtAfresh) {
    HeavyArenaRenewal renewal(kWorth);
    EXPECT_FALSE(renewal.time_to_renew(quiet()));
    EXPECT_TRUE(renewal.time_to_renew(quiet()));
    renewal.renewed();
    // The new arena's first look may match the old one's figures by chance; it still waits.
    EXPECT_FALSE(renewal.time_to_renew(quiet()));
    EXPECT_TRUE(renewal.time_to_renew(quiet()));
}

}  // namespace
