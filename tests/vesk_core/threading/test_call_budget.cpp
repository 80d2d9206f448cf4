// A budget spent by several processes is held to the totals of all of them, and holds when
// its shared counts cannot be reached: each process goes on with its share of what remained
// when it last saw the totals (a small share of the limit when it never saw them), asks the
// counts again after a while and adds what it spent meanwhile.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/log_capture.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_core/log/log.hpp"
#include "vesk_core/threading/call_budget.hpp"

namespace shared_call_budget_test {

namespace th = vesk_core::threading;
using namespace std::chrono_literals;

// Counts another process shares, kept here; they fail while `down`, as a lost Redis would.
class FlakyCounts final : public th::SharedBudgetCounts {
public:
    std::size_t add_requests(std::size_t count) override { return add(requests, count); }
    std::size_t add_kept(std::size_t bytes) override { return add(kept, bytes); }
    std::chrono::milliseconds retry_after() const noexcept override { return retry; }

    std::size_t requests = 0;
    std::size_t kept = 0;
    bool down = false;
    std::size_t asked = 0;  // every add, answered or not
    std::chrono::milliseconds retry{0};

private:
    std::size_t add(std::size_t& total, std::size_t amount) {
        ++asked;
        if (down) throw std::runtime_error("connection refused");
        return total += amount;
    }
};

std::size_t warnings_in(const std::string& text) {
    std::size_t found = 0;
    for (auto at = text.find("could not be counted"); at != std::string::npos; at = text.find("could not be counted", at + 1)) {
        ++found;
    }
    return found;
}

TEST(SharedCallBudgets, AreSeededWithWhatTheCallSpentAndHeldToTheTotalsOfEveryProcess) {
    auto counts = std::make_shared<FlakyCounts>();
    th::CallBudget call(th::CallLimits{10, 100});
    call.charge_request("X");
    call.keep(40, "X");
    int opened = 0;
    const auto open = [&](std::size_t requests, std::size_t kept) {
        ++opened;
        counts->requests += requests;
        counts->kept += kept;
        return std::pair<std::string, std::shared_ptr<th::SharedBudgetCounts>>("b-1", counts);
    };
    EXPECT_EQ(call.share(open), "b-1");
    EXPECT_EQ(call.share(open), "b-1");
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(counts->requests, 1u);
    EXPECT_EQ(counts->kept, 40u);

    // A worker's task spends the same totals.
    th::CallBudget task(th::CallLimits{10, 100}, "b-1", counts);
    task.keep(50, "X");
    EXPECT_THROW(call.keep(20, "X"), vesk_core::OutsideAnswerError);  // 110 of 100, though this process kept 60
    for (int i = 0; i < 9; ++i) task.charge_request("X");
    EXPECT_THROW(call.charge_request("X"), vesk_core::OutsideAnswerError);
}

// The call that opened the counts knows their totals from the start: what it had spent.
TEST(SharedCallBudgets, TheCallThatSharedItsBudgetGoesOnWithWhatWasLeftWhenTheCountsFail) {
    auto counts = std::make_shared<FlakyCounts>();
    th::CallBudget call(th::CallLimits{10, 1000});
    for (int i = 0; i < 4; ++i) call.charge_request("X");
    call.keep(600, "X");
    call.share([&](std::size_t requests, std::size_t kept) {
        counts->requests = requests;
        counts->kept = kept;
        counts->down = true;  // failing from the first charge after the opening
        return std::pair<std::string, std::shared_ptr<th::SharedBudgetCounts>>("b-2", counts);
    });
    call.keep(400, "X");  // 1,000 of 1,000
    EXPECT_THROW(call.keep(1, "X"), vesk_core::OutsideAnswerError);
    EXPECT_TRUE(call.stopped());
}

// What a task may spend while the counts fail, after a few steps; then what reaches them.
struct FallbackStep {
    enum Kind { kDown, kUp, kOthersSpend, kCharge } kind;
    std::size_t count = 0;
};

struct FallbackCase {
    const char* name;
    std::size_t limit;
    std::vector<FallbackStep> steps;  // every charge in them passes
    std::size_t then_allowed;         // charges that pass after the steps, before the stop
    bool up_at_end;                   // the counts answer again before the budget ends
    std::size_t counted;              // the shared requests once the budget has ended
    std::size_t asked;                // adds the counts were asked, answered or not
    std::chrono::milliseconds retry{0};
};

TEST(SharedCallBudgets, WhileTheCountsFailATaskSpendsAtMostWhatRemainedAndAddsItOnceTheyAnswer) {
    using S = FallbackStep;
    const std::vector<FallbackCase> cases{
        {"down after seeing 70 of 100: 30 remain", 100,
         {{S::kOthersSpend, 60}, {S::kCharge, 10}, {S::kDown}}, 30, false, 70, 10 + 31 + 1},
        {"down before the first charge: 1/16 of the limit", 100, {{S::kDown}}, 6, false, 0, 7 + 1},
        {"down before the first charge of a tiny limit: one request", 3, {{S::kDown}}, 1, false, 0, 2 + 1},
        // 50 + 30 by others + 10 unsent + the charge that finds them again: 91 of 100. It
        // adds both totals (2), then 9 more pass and the refused one is counted (10).
        {"what others spent meanwhile is seen once the counts answer", 100,
         {{S::kCharge, 50}, {S::kDown}, {S::kCharge, 10}, {S::kOthersSpend, 30}, {S::kUp}}, 10, false, 101,
         50 + 10 + 2 + 10},
        {"unseen at first, then answered: the whole remainder", 100,
         {{S::kDown}, {S::kCharge, 6}, {S::kUp}}, 94, false, 101, 6 + 2 + 94},
        // The refused charge and the 5 + 85 before it reach the counts when the budget ends.
        {"spent while down is added when the budget ends", 100,
         {{S::kCharge, 10}, {S::kDown}, {S::kCharge, 5}}, 85, true, 101, 10 + 91 + 2},
        // One failed add, then none until the retry is due; the end adds what was spent.
        // (A budget that ends while they still fail tries them once more, as above.)
        {"not asked again before the retry is due", 100,
         {{S::kCharge, 10}, {S::kDown}, {S::kCharge, 5}, {S::kUp}}, 85, true, 101, 10 + 1 + 2, 1h},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto logger = vesk_core::log::get("vesk_core.threading");
        vesk_test::LogCapture log({logger});
        auto counts = std::make_shared<FlakyCounts>();
        counts->retry = c.retry;
        {
            th::CallBudget task(th::CallLimits{c.limit, 1 << 20}, "b-3", counts);
            for (const auto& step : c.steps) {
                switch (step.kind) {
                    case S::kDown: counts->down = true; break;
                    case S::kUp: counts->down = false; break;
                    case S::kOthersSpend: counts->requests += step.count; break;
                    case S::kCharge:
                        for (std::size_t i = 0; i < step.count; ++i) ASSERT_NO_THROW(task.charge_request("X")) << i;
                        break;
                }
            }
            std::size_t allowed = 0;
            try {
                while (allowed <= c.limit) {
                    task.charge_request("X");
                    ++allowed;
                }
            } catch (const vesk_core::OutsideAnswerError&) {
            }
            EXPECT_EQ(allowed, c.then_allowed);
            if (c.up_at_end) counts->down = false;
        }
        EXPECT_EQ(counts->requests, c.counted);
        EXPECT_EQ(counts->asked, c.asked);
        EXPECT_EQ(warnings_in(log.text()), 1u) << log.text();
    }
}

// A store started again without its data (or with an older copy) answers totals below what
// was seen: the budget puts back what it saw, rather than spending the limit again.
TEST(SharedCallBudgets, CountsThatLostTheirTotalsGetBackWhatThisProcessSaw) {
    for (const bool down_meanwhile : {false, true}) {
        SCOPED_TRACE(down_meanwhile ? "down, then back empty" : "back empty between two charges");
        auto counts = std::make_shared<FlakyCounts>();
        {
            th::CallBudget task(th::CallLimits{100, 1 << 20}, "b-5", counts);
            for (int i = 0; i < 60; ++i) task.charge_request("X");
            counts->requests += 20;    // another worker's
            task.charge_request("X");  // 81 seen
            if (down_meanwhile) {
                counts->down = true;
                for (int i = 0; i < 5; ++i) ASSERT_NO_THROW(task.charge_request("X"));  // 86 reckoned
            }
            counts->requests = 0;
            counts->down = false;
            std::size_t allowed = 0;
            try {
                while (allowed <= 100) {
                    task.charge_request("X");
                    ++allowed;
                }
            } catch (const vesk_core::OutsideAnswerError&) {
            }
            EXPECT_EQ(allowed, down_meanwhile ? 14u : 19u);
        }
        EXPECT_EQ(counts->requests, 101u) << "the refused charge counted too";
    }
}

TEST(SharedCallBudgets, KeptBytesFallBackAsRequestsDoWithOneWarningForBoth) {
    const auto logger = vesk_core::log::get("vesk_core.threading");
    vesk_test::LogCapture log({logger});
    auto counts = std::make_shared<FlakyCounts>();
    th::CallBudget task(th::CallLimits{100, 1600}, "b-4", counts);
    task.charge_request("X");  // requests seen; kept bytes never
    counts->down = true;
    for (int i = 0; i < 10; ++i) task.charge_request("X");
    task.keep(100, "Drive");  // 1/16 of 1,600
    EXPECT_THROW(task.keep(1, "Drive"), vesk_core::OutsideAnswerError);
    const std::string text = log.text();
    EXPECT_NE(text.find("The shared budget b-4 could not be counted (connection refused); this process goes on with "
                        "at most what remained of it when last counted"),
              std::string::npos)
        << text;
    EXPECT_EQ(warnings_in(text), 1u) << text;
}

// Totals several processes share, each through counts of its own (its own connection);
// they fail while `down`, and name the processes that ever added to them.
struct SharedTotals {
    std::size_t requests = 0;
    std::size_t processes = 0;
    bool down = false;
};

class ProcessCounts final : public th::SharedBudgetCounts {
public:
    explicit ProcessCounts(SharedTotals& totals) : totals_(totals) {}
    std::size_t add_requests(std::size_t count) override {
        if (totals_.down) throw std::runtime_error("connection refused");
        if (!joined_) {
            joined_ = true;
            ++totals_.processes;
        }
        sharers_ = totals_.processes;
        return totals_.requests += count;
    }
    std::size_t add_kept(std::size_t) override { return 0; }
    std::size_t sharers() const noexcept override { return sharers_; }
    std::chrono::milliseconds retry_after() const noexcept override { return 0ms; }

private:
    SharedTotals& totals_;
    bool joined_ = false;
    std::size_t sharers_ = 1;
};

// Processes that spend one call's budget of 120 in turn while the counts fail: each spends
// only its share of what remained when it last counted (1/16 of the limit when it never did),
// so that together they stay within the budget when each counted after the last of them
// joined, and within twice it when each counted only as it joined; once the counts answer,
// what they spent meanwhile reaches them.
TEST(SharedCallBudgets, ProcessesThatLoseTheCountsTogetherStayWithinTheBudget) {
    constexpr std::size_t kLimit = 120;
    struct Case {
        const char* name;
        std::size_t processes;
        std::size_t down_after;   // total requests made when the counts fail
        bool counted_since_last;  // every process counted after the last joined
        std::size_t unseen;       // processes whose first charge comes while they fail
        bool back;                // the counts answer once every process has stopped
        std::size_t most;         // requests made in all
    };
    const std::vector<Case> cases{
        {"the call's process and two workers, down after 40", 3, 40, true, 0, true, kLimit},
        {"eight processes, each counted only as it joined", 8, 10, false, 0, true, 2 * kLimit},
        {"down after 100, never back", 3, 100, true, 0, false, kLimit},
        {"a worker that first charges while they fail", 3, 40, true, 1, true, kLimit + kLimit / 16},
        {"sixteen processes that never counted", 16, 0, true, 16, true, kLimit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vesk_test::LogCapture log({vesk_core::log::get("vesk_core.threading")});
        SharedTotals totals;
        std::vector<std::unique_ptr<th::CallBudget>> processes;
        for (std::size_t i = 0; i < c.processes; ++i) {
            processes.push_back(std::make_unique<th::CallBudget>(th::CallLimits{kLimit, 1 << 20}, "b-6",
                                                                 std::make_shared<ProcessCounts>(totals)));
        }
        const std::size_t counting = c.processes - c.unseen;
        std::size_t made = 0;
        for (std::size_t i = 0; i < counting && made < c.down_after; ++i, ++made) processes[i]->charge_request("X");
        for (std::size_t turn = c.counted_since_last ? 0 : counting; made < c.down_after; ++made, ++turn) {
            processes[turn % counting]->charge_request("X");
        }
        totals.down = true;
        for (bool any = true; any;) {
            any = false;
            for (auto& process : processes) {
                if (process->stopped()) continue;
                try {
                    process->charge_request("X");
                    ++made;
                    any = true;
                } catch (const vesk_core::OutsideAnswerError&) {
                }
            }
        }
        std::printf("%s: %zu requests, %zu while the counts failed\n", c.name, made, made - c.down_after);
        EXPECT_LE(made, c.most);
        EXPECT_GT(made, c.down_after) << "each process spends some of what remained";
        totals.down = !c.back;
        processes.clear();  // each adds what it spent once more
        EXPECT_EQ(totals.requests, c.back ? made + c.processes : c.down_after)
            << "what was spent, with each process's refused request, reached the counts once they answered";
    }
}

}  // namespace shared_call_budget_test
