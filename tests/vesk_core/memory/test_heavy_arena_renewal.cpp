// When the heavy-work arena may be destroyed: only once it has held nothing, with nothing
// moving, for two looks in a row, and only when its metadata is worth handing back; one
// still but for a few blocks is retired instead.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vesk_core/memory/heavy_arena_renewal.hpp"

namespace {

using vesk_core::memory::HeavyArenaLook;
using vesk_core::memory::HeavyArenaRenewal;
using Step = HeavyArenaRenewal::Step;

constexpr std::size_t kWorth = 1 << 20;
constexpr std::size_t kLeftover = 256 << 10;

struct Figures {
    std::size_t allocated = 0;
    std::uint64_t moves = 100;
    std::uint64_t entries = 5;
    int inside = 0;
    std::size_t metadata = 12 << 20;
};

HeavyArenaLook look(const Figures& f) {
    HeavyArenaLook l;
    l.allocated = f.allocated;
    l.moves = f.moves;
    l.entries = f.entries;
    l.inside = f.inside;
    l.metadata = f.metadata;
    return l;
}

struct Case {
    std::string name;
    std::vector<Figures> looks;
    std::vector<Step> steps;  // the answer at each look
};

TEST(HeavyArenaRenewal, RenewsOnlyAnArenaThatHeldNothingAndStayedStillForTwoLooks) {
    const std::vector<Case> cases = {
        {"empty and still", {{}, {}}, {Step::kKeep, Step::kRenew}},
        {"emptied since the look before", {{.allocated = 256, .moves = 98}, {}, {}},
         {Step::kKeep, Step::kKeep, Step::kRenew}},
        {"held again between empty looks", {{}, {.allocated = 32768, .moves = 101}, {.moves = 102}, {.moves = 102}},
         {Step::kKeep, Step::kKeep, Step::kKeep, Step::kRenew}},
        {"blocks handed out and given back between the looks", {{.moves = 100}, {.moves = 104}, {.moves = 104}},
         {Step::kKeep, Step::kKeep, Step::kRenew}},
        {"a thread went in and out between the looks", {{.entries = 5}, {.entries = 6}, {.entries = 6}},
         {Step::kKeep, Step::kKeep, Step::kRenew}},
        {"a thread inside", {{.inside = 1}, {.inside = 1}, {}, {}}, {Step::kKeep, Step::kKeep, Step::kKeep, Step::kRenew}},
        {"too little metadata to be worth it", {{.metadata = 98 << 10}, {.metadata = 98 << 10}}, {Step::kKeep, Step::kKeep}},
        {"still with a few blocks kept: retired", {{.allocated = 1296}, {.allocated = 1296}}, {Step::kKeep, Step::kRetire}},
        {"still with much kept: kept", {{.allocated = 4 << 20}, {.allocated = 4 << 20}}, {Step::kKeep, Step::kKeep}},
        {"a few blocks, but a thread inside", {{.allocated = 1296, .inside = 1}, {.allocated = 1296, .inside = 1}},
         {Step::kKeep, Step::kKeep}},
    };
    for (const Case& c : cases) {
        HeavyArenaRenewal renewal(kWorth, kLeftover);
        for (std::size_t i = 0; i < c.looks.size(); ++i) {
            EXPECT_EQ(renewal.next_step(look(c.looks[i])), c.steps[i]) << c.name << ", look " << i;
        }
    }
}

TEST(HeavyArenaRenewal, ANewArenaIsLookedAtAfresh) {
    HeavyArenaRenewal renewal(kWorth, kLeftover);
    EXPECT_EQ(renewal.next_step(look({})), Step::kKeep);
    EXPECT_EQ(renewal.next_step(look({})), Step::kRenew);
    renewal.renewed();
    // The new arena's first look may match the old one's figures by chance; it still waits.
    EXPECT_EQ(renewal.next_step(look({})), Step::kKeep);
    EXPECT_EQ(renewal.next_step(look({})), Step::kRenew);
}

}  // namespace
