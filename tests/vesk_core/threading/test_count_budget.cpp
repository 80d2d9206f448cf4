// A background count's budget: what its caps need at the default call budget, scaled with
// the call's, never below it, the other limits the call's.
#include <gtest/gtest.h>

#include "vesk_core/threading/count_budget.hpp"

namespace count_budget_test {

using vesk_core::threading::CallLimits;
using vesk_core::threading::count_limits;

TEST(CountBudget, ACountsRequestsScaleWithTheCallsBudgetAndNeverFallBelowIt) {
    const struct {
        std::size_t call;
        std::size_t need;
        std::size_t count;
    } cases[] = {
        {20'000, 200'001, 200'001},             // the default: the need itself
        {50, 200'001, 500},                     // a 400th of the default: a 400th of the need
        {40'000, 200'001, 400'002},             // twice the default
        {20'000, 100, 20'000},                  // a need below a call's: a call's
        {std::size_t{1} << 40, std::size_t{1} << 30, static_cast<std::size_t>(-1)},  // past 64 bits: no limit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.call) + " " + std::to_string(c.need));
        CallLimits call;
        call.max_requests = c.call;
        call.max_kept_bytes = 1234;
        call.max_answer_tree_bytes = 5678;
        const CallLimits count = count_limits(call, c.need);
        EXPECT_EQ(count.max_requests, c.count);
        EXPECT_EQ(count.max_kept_bytes, 1234u);
        EXPECT_EQ(count.max_answer_tree_bytes, 5678u);
    }
    EXPECT_EQ(vesk_core::threading::count_budget(10), nullptr) << "outside any call nothing is counted";
}

}  // namespace count_budget_test
