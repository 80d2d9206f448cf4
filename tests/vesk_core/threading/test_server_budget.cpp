// One budget for every call of a process: what each call holds is taken from it and given
// back when the call ends; a call with no room waits, then is stopped with 503, while a
// call holding little may still draw on the reserve.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "vesk_core/exception.hpp"
#include "vesk_core/threading/call_budget.hpp"
#include "vesk_core/threading/never_fits.hpp"
#include "vesk_core/threading/server_budget.hpp"

namespace server_budget_test {

namespace th = vesk_core::threading;
using namespace std::chrono_literals;

constexpr std::size_t kMiB = std::size_t{1} << 20;

TEST(ServerBudget, TheLastEighthIsForCallsThatHoldLittle) {
    th::ServerBudget budget(128 * kMiB, 0ms);  // reserve 16 MiB, a small call holds at most 1 MiB
    ASSERT_EQ(budget.reserve(), 16 * kMiB);
    ASSERT_EQ(budget.small_call_bytes(), kMiB);
    struct Case {
        const char* what;
        std::size_t bytes;
        std::size_t call_bytes;
        bool taken;
    };
    const Case cases[] = {
        {"a large call fills the open part", 112 * kMiB, 112 * kMiB, true},
        {"a large call is refused the reserve", kMiB, 113 * kMiB, false},
        {"a small call draws on it", kMiB / 2, kMiB / 2, true},
        {"and may hold up to its share", kMiB / 2, kMiB, true},
        {"but no more than that", 1, kMiB + 1, false},
        {"nor more than the budget in all", 15 * kMiB, 15 * kMiB, false},
    };
    for (const auto& c : cases) EXPECT_EQ(budget.take(c.bytes, c.call_bytes), c.taken) << c.what;
    EXPECT_EQ(budget.held(), 113 * kMiB);
    budget.give_back(113 * kMiB);
    EXPECT_EQ(budget.held(), 0u);
}

TEST(ServerBudget, OnceAQuarterIsChargedALargeCallIsHeldToTheResidentSizeToo) {
    std::atomic<std::size_t> resident{100 * kMiB};  // the process at its start
    th::ServerBudget budget(128 * kMiB, 0ms, [&] { return resident.load(); });
    ASSERT_TRUE(budget.take(40 * kMiB, 40 * kMiB));
    resident = 100 * kMiB + 110 * kMiB;  // memory no charge names: 110 MiB beyond the start
    std::this_thread::sleep_for(5ms);     // past the reader's interval
    EXPECT_FALSE(budget.take(8 * kMiB, 48 * kMiB)) << "110 MiB resident and 8 more pass half the budget";
    EXPECT_TRUE(budget.take(kMiB / 2, kMiB / 2)) << "a small call is held to the charges alone";
    resident = 100 * kMiB + 130 * kMiB;
    std::this_thread::sleep_for(5ms);
    EXPECT_FALSE(budget.take(kMiB / 2, kMiB / 2)) << "until the process has grown by the whole budget";
    resident = 100 * kMiB + 50 * kMiB;
    std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(budget.take(8 * kMiB, 48 * kMiB)) << "once the memory is back";
    EXPECT_EQ(budget.held(), 48 * kMiB + kMiB / 2);
}

// After a storm the heap keeps what its calls freed, resident until handed back: a charge
// from a worker has it handed back before the resident size refuses it, so the heavy work
// a fresh process passes passes again, while memory really in use still refuses it. (On
// an idle process no hand-back is needed: a lone call is measured from its start.)
TEST(ServerBudget, FreedMemoryIsHandedBackBeforeTheResidentSizeRefusesACall) {
    std::atomic<std::size_t> resident{100 * kMiB};  // the process at its start
    std::atomic<std::size_t> freed{0};              // free in the heap, still resident
    std::atomic<int> hand_backs{0};
    th::ServerBudget budget(128 * kMiB, 0ms, [&] { return resident.load(); }, [&] {
        ++hand_backs;
        resident -= freed.exchange(0);
    });
    const auto settle = [] { std::this_thread::sleep_for(5ms); };  // past the reader's interval
    budget.take_regardless(kMiB);  // another call holds a little: the process is not idle

    resident = 100 * kMiB + 90 * kMiB;  // the storm's calls ended, their 90 MiB freed
    freed = 90 * kMiB;
    settle();
    EXPECT_FALSE(budget.try_take(40 * kMiB, 40 * kMiB)) << "the I/O threads' road hands nothing back";
    EXPECT_TRUE(budget.take_now(40 * kMiB, 40 * kMiB)) << "handed back, nothing is in use";
    EXPECT_EQ(hand_backs.load(), 1);

    // The 40 MiB charged are resident now: they explain the growth, nothing is handed back.
    resident = 100 * kMiB + 40 * kMiB;
    settle();
    EXPECT_FALSE(budget.take_now(30 * kMiB, 70 * kMiB));
    EXPECT_EQ(hand_backs.load(), 1);

    // 30 MiB in use that no charge names, nothing free: handed back (once a second), the
    // process still holds them, and the call is refused.
    resident = 100 * kMiB + 70 * kMiB;
    settle();
    EXPECT_FALSE(budget.take_now(8 * kMiB, 48 * kMiB)) << "within a second of the last hand-back";
    EXPECT_EQ(hand_backs.load(), 1);
    std::this_thread::sleep_for(1s);
    EXPECT_FALSE(budget.take_now(8 * kMiB, 48 * kMiB)) << "real growth is never let past";
    EXPECT_EQ(hand_backs.load(), 2);
    EXPECT_EQ(budget.held(), 40 * kMiB + kMiB);
}

TEST(ServerBudget, ACallPastAllButTheReserveIsRefusedAtOnceWithoutRetryAfter) {
    th::ServerBudget budget(128 * kMiB, 0ms);  // 112 MiB open, a small call holds at most 1 MiB
    struct Case {
        const char* what;
        std::size_t call_bytes;
        bool could;
    };
    const Case cases[] = {
        {"a small call", kMiB, true},
        {"a call filling the open part", 112 * kMiB, true},
        {"a call one byte past it", 112 * kMiB + 1, false},
        {"more than the budget", 200 * kMiB, false},
    };
    for (const auto& c : cases) EXPECT_EQ(th::could_ever_hold(budget, c.call_bytes), c.could) << c.what;

    // Refused at once although the wait is long, and every later charge the same.
    auto server = std::make_shared<th::ServerBudget>(16 * kMiB, 10s);
    th::CallBudget call(th::CallLimits{10, 64 * kMiB, 64 * kMiB, server});
    call.keep(10 * kMiB, "Google Drive");
    const auto started = std::chrono::steady_clock::now();
    try {
        call.keep(5 * kMiB, "Google Drive");
        FAIL() << "15 MiB cannot fit in the 14 open MiB";
    } catch (const vesk_core::ServerBusy& refused) {
        EXPECT_EQ(refused.status_code(), 503);
        EXPECT_EQ(refused.retry_after_seconds(), 0u) << "no Retry-After";
        EXPECT_EQ(std::string(refused.message()),
                  "This call needs more memory than one call may hold of VESK_MAX_SERVER_BYTES (16777216 bytes, of "
                  "which one call may hold 14680064, and this call would hold at least 15728640); the call was "
                  "stopped. Raise VESK_MAX_SERVER_BYTES to serve it.");
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s) << "it did not wait";
    EXPECT_THROW(call.charge_request("Google Drive"), vesk_core::ServerBusy);
    EXPECT_EQ(server->held(), 10 * kMiB) << "the refused charge took nothing";
}

TEST(ServerBudget, ACallWithNoRoomWaitsForBytesGivenBackAndNoLongerThanTheWait) {
    th::ServerBudget budget(64 * kMiB, 2s);
    ASSERT_TRUE(budget.take(56 * kMiB, 56 * kMiB));
    auto waiting = std::async(std::launch::async, [&] { return budget.take(8 * kMiB, 16 * kMiB); });
    EXPECT_EQ(waiting.wait_for(100ms), std::future_status::timeout) << "it waits for room";
    budget.give_back(8 * kMiB);
    EXPECT_TRUE(waiting.get()) << "bytes given back let it on";

    th::ServerBudget short_wait(64 * kMiB, 200ms);
    ASSERT_TRUE(short_wait.take(56 * kMiB, 56 * kMiB));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(short_wait.take(8 * kMiB, 8 * kMiB + 1));
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_GE(waited, 190ms);
    EXPECT_LT(waited, 2s);
    EXPECT_EQ(short_wait.held(), 56 * kMiB) << "a refusal takes nothing";
}

TEST(ServerBudget, ManyCallsAtOnceNeverHoldMoreThanTheBudgetAndGiveAllBack) {
    auto server = std::make_shared<th::ServerBudget>(32 * kMiB, 1ms);
    std::atomic<std::size_t> most{0};
    std::atomic<int> refused{0};
    std::vector<std::thread> calls;
    for (int c = 0; c < 16; ++c) {
        calls.emplace_back([&] {
            for (int round = 0; round < 20; ++round) {
                const auto budget = std::make_shared<th::CallBudget>(th::CallLimits{1000, 64 * kMiB, 64 * kMiB, server});
                const th::CallBudgetScope scope(budget);
                try {
                    for (int i = 0; i < 8; ++i) th::keep_call_bytes(kMiB, "GitHub");
                    th::hold_in_hand(2 * kMiB, "GitHub");
                    std::this_thread::sleep_for(2ms);  // holding it, as a call at work does
                } catch (const vesk_core::ServerBusy&) {
                    ++refused;
                }
                std::size_t seen = server->held();
                std::size_t before = most.load();
                while (seen > before && !most.compare_exchange_weak(before, seen)) {
                }
            }
        });
    }
    for (auto& call : calls) call.join();
    EXPECT_LE(most.load(), 32 * kMiB);
    EXPECT_GT(refused.load(), 0) << "16 calls of 10 MiB cannot all fit in 32 MiB";
    EXPECT_EQ(server->held(), 0u) << "every call gave back what it held";
}

TEST(ServerBudget, ACallStoppedForRoomAnswers503AndEveryLaterChargeIsRefusedTheSame) {
    auto server = std::make_shared<th::ServerBudget>(16 * kMiB, 0ms);
    auto hog = std::make_shared<th::CallBudget>(th::CallLimits{10, 64 * kMiB, 64 * kMiB, server});
    hog->keep(14 * kMiB, "Google Drive");
    th::CallBudget call(th::CallLimits{10, 64 * kMiB, 64 * kMiB, server});
    try {
        call.keep(2 * kMiB, "Google Drive");
        FAIL() << "no room was left";
    } catch (const vesk_core::ServerBusy& busy) {
        EXPECT_EQ(busy.status_code(), 503);
        EXPECT_EQ(busy.retry_after_seconds(), 1u);
        EXPECT_EQ(std::string(busy.message()),
                  "The server holds as much memory for the calls in flight as VESK_MAX_SERVER_BYTES allows (16777216 "
                  "bytes), so the call was stopped; try again in 1 s.");
    }
    EXPECT_TRUE(call.stopped());
    EXPECT_THROW(call.charge_request("Google Drive"), vesk_core::ServerBusy);
    EXPECT_THROW(call.keep_answer(1 * kMiB), vesk_core::ServerBusy) << "a refused call gives up its answer";
    EXPECT_NO_THROW(call.keep_answer(200)) << "its error goes out";
    hog.reset();
    EXPECT_EQ(server->held(), 0u);
}

TEST(ServerBudget, HeldBytesCountForTheCallOrTheProcessAndComeBackAtTheirEnd) {
    auto server = std::make_shared<th::ServerBudget>(64 * kMiB, 0ms);
    auto budget = std::make_shared<th::CallBudget>(th::CallLimits{10, 4 * kMiB, 64 * kMiB, server});
    {
        const th::CallBudgetScope scope(budget);
        std::size_t text_held = 0;
        th::hold_growing_text_in_hand(text_held, 6 * kMiB);  // an answer's text: the process's alone
        EXPECT_EQ(text_held, 6 * kMiB);
        EXPECT_EQ(budget->held_bytes(), 0u);
        th::hold_in_hand(3 * kMiB, "GitHub");  // its tree: the call's too
        EXPECT_EQ(budget->held_bytes(), 3 * kMiB);
        EXPECT_EQ(server->held(), 9 * kMiB);
        {
            th::HeldBytes result;
            result.grow_to(100, 256 * 1024, "The database");
            EXPECT_EQ(result.bytes(), 256u * 1024u) << "a step at a time";
            EXPECT_EQ(server->held(), 9 * kMiB + 256 * 1024);
        }
        EXPECT_EQ(server->held(), 9 * kMiB);
        th::put_down_in_hand();  // the next outside request
        EXPECT_EQ(server->held(), 0u);
        EXPECT_EQ(budget->held_bytes(), 0u);
        th::hold_in_hand(3 * kMiB, "GitHub");
        budget->keep(kMiB / 2, "GitHub");
        EXPECT_THROW(th::hold_in_hand(kMiB, "GitHub"), vesk_core::OutsideAnswerError)
            << "a tree in hand counts against VESK_MAX_WALK_BYTES with what is kept";
    }
    EXPECT_EQ(server->held(), kMiB / 2) << "the scope's end puts down what was in hand; the kept bytes stay";
    budget.reset();
    EXPECT_EQ(server->held(), 0u);
}

// An SQL result's text of `bytes` held as the database connection holds it, for a new call
// under `limits`: without waiting while the charges are full. What was held, given back on return.
std::size_t hold_database_rows(const th::CallLimits& limits, std::size_t bytes) {
    const th::CallBudgetScope scope(std::make_shared<th::CallBudget>(limits));
    th::HeldBytes rows(th::CallBudget::Holding::kCall, false);
    rows.add(bytes, "The database");
    return rows.bytes();
}

// An SQL result's text is held without waiting, because the call keeps a connection
// meanwhile; while the call holds little it waits all the same, so a one-row query is not
// refused the moment the budget is full, and a growing result still is.
TEST(ServerBudget, AHoldThatMayNotWaitStillWaitsWhileTheCallIsSmall) {
    auto server = std::make_shared<th::ServerBudget>(128 * kMiB, 2s);  // a small call holds at most 1 MiB
    ASSERT_TRUE(server->try_take(112 * kMiB, 112 * kMiB));
    ASSERT_TRUE(server->try_take(16 * kMiB, kMiB / 2));  // the reserve too: nothing is left
    const th::CallLimits limits{10, 64 * kMiB, 64 * kMiB, server};

    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(hold_database_rows(limits, 2 * kMiB), vesk_core::ServerBusy);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s) << "a large hold is refused at once";

    auto waiting = std::async(std::launch::async, [&] { return hold_database_rows(limits, 256 * 1024); });
    EXPECT_EQ(waiting.wait_for(100ms), std::future_status::timeout) << "a small one waits for room";
    server->give_back(kMiB / 2);
    EXPECT_EQ(waiting.get(), 256u * 1024u);
}

// Heavy calls at once outgrow their charges for a while: the text each builds doubles, and
// the buffers it outgrew stay resident until the heap hands them back. A hold that may not
// wait, refused for that alone, waits for it to fall, even with no bytes given back; one
// the charges leave no room for is still refused at once.
TEST(ServerBudget, AHoldThatMayNotWaitWaitsWhereOnlyTheResidentSizeRefusesIt) {
    std::atomic<std::size_t> resident{100 * kMiB};  // the process at its start
    auto server = std::make_shared<th::ServerBudget>(128 * kMiB, 2s, [&] { return resident.load(); });
    ASSERT_TRUE(server->take(40 * kMiB, 40 * kMiB));  // the calls ahead
    resident = 100 * kMiB + 62 * kMiB;                  // and what they outgrew: more than half the budget soon
    std::this_thread::sleep_for(5ms);                   // past the reader's interval
    const th::CallLimits limits{10, 64 * kMiB, 64 * kMiB, server};

    auto waiting = std::async(std::launch::async, [&] { return hold_database_rows(limits, 8 * kMiB); });
    EXPECT_EQ(waiting.wait_for(200ms), std::future_status::timeout) << "refused on the resident size, it waits";
    resident = 100 * kMiB + 45 * kMiB;  // handed back by the heap: no give-back announces it
    ASSERT_EQ(waiting.wait_for(1s), std::future_status::ready);
    EXPECT_EQ(waiting.get(), 8 * kMiB);

    resident = 100 * kMiB;  // now the charges alone fill the open part
    std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(server->take(32 * kMiB, 32 * kMiB));
    ASSERT_TRUE(server->take(40 * kMiB, 40 * kMiB));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(hold_database_rows(limits, 8 * kMiB), vesk_core::ServerBusy);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s) << "a hold the charges leave no room for is refused at once";
}

TEST(ServerBudget, AStoppedCallsPartialAnswerHasOneMoreAllowanceOfTheKeptBytes) {
    auto server = std::make_shared<th::ServerBudget>(64 * kMiB, 0ms);
    th::CallBudget call(th::CallLimits{10, 4 * kMiB, 64 * kMiB, server});
    call.keep(3 * kMiB, "GitHub");
    EXPECT_THROW(call.keep(2 * kMiB, "GitHub"), vesk_core::OutsideAnswerError);
    EXPECT_NO_THROW(call.keep_answer(3 * kMiB)) << "the road's partial answer";
    EXPECT_EQ(server->held(), 6 * kMiB) << "the refused keep took nothing";
    EXPECT_THROW(call.keep_answer(2 * kMiB), vesk_core::OutsideAnswerError) << "past its allowance";
    EXPECT_NO_THROW(call.keep_answer(100)) << "the error itself";
}

// A refused call is told to try again only while other calls hold what it needs. Where the
// resident size is read, one call may hold half the budget; a call past that, or refused
// while the others hold nothing that would make its room (the call has outgrown its own
// charges), is refused at once without Retry-After, naming the setting.
TEST(ServerBudget, ARefusalSaysWhetherWaitingForOtherCallsHelps) {
    const std::string never =
        "This call needs more memory than one call may hold of VESK_MAX_SERVER_BYTES (134217728 bytes, of which one "
        "call may hold 67108864, and this call would hold at least 68157440); the call was stopped. Raise "
        "VESK_MAX_SERVER_BYTES to serve it.";
    const std::string alone =
        "This call needs more memory than VESK_MAX_SERVER_BYTES (134217728 bytes) leaves it with no other call in "
        "flight; the call was stopped. Raise VESK_MAX_SERVER_BYTES to serve it.";
    const std::string busy =
        "The server holds as much memory for the calls in flight as VESK_MAX_SERVER_BYTES allows (134217728 bytes), "
        "so the call was stopped; try again in 1 s.";
    struct Case {
        const char* what;
        std::size_t others;  // what other calls hold
        std::size_t own;     // what the refused call holds already
        std::size_t growth;  // what the process has grown by since then
        std::size_t call;    // what the refused call charges
        const std::string& text;
        unsigned retry_after;
    };
    const Case cases[] = {
        {"past half the budget, on an idle server", 0, 0, 0, 65 * kMiB, never, 0},
        {"past it with others busy", 40 * kMiB, 0, 40 * kMiB, 65 * kMiB, never, 0},
        {"idle, but the call has outgrown its charges", 0, 20 * kMiB, 50 * kMiB, 20 * kMiB, alone, 0},
        {"the others hold too little to make its room", 2 * kMiB, 20 * kMiB, 52 * kMiB, 20 * kMiB, alone, 0},
        {"the others hold what it needs", 40 * kMiB, 0, 62 * kMiB, 8 * kMiB, busy, 1},
        {"the charges are full of the others' bytes", 104 * kMiB, 0, 104 * kMiB, 12 * kMiB, busy, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::atomic<std::size_t> resident{100 * kMiB};  // the process at its start
        auto server = std::make_shared<th::ServerBudget>(128 * kMiB, 1s, [&] { return resident.load(); });
        th::CallBudget call(th::CallLimits{10, 256 * kMiB, 256 * kMiB, server});
        if (c.own != 0) call.keep(c.own, "The database");
        server->take_regardless(c.others);  // however they came to hold it
        resident = 100 * kMiB + c.growth;
        std::this_thread::sleep_for(5ms);  // past the reader's interval
        const auto started = std::chrono::steady_clock::now();
        try {
            call.keep(c.call, "The database");
            FAIL() << "no room";
        } catch (const vesk_core::ServerBusy& refused) {
            EXPECT_EQ(std::string(refused.message()), c.text);
            EXPECT_EQ(refused.retry_after_seconds(), c.retry_after);
        }
        const auto took = std::chrono::steady_clock::now() - started;
        if (c.retry_after == 0) {
            EXPECT_LT(took, 500ms) << "refused at once";
        } else {
            EXPECT_GE(took, 900ms) << "it waited for the others";
        }
        EXPECT_EQ(server->held(), c.others + c.own) << "a refusal takes nothing";
    }
}

// On an idle server a call is judged by what the refusal text names, every time: whatever
// the process has grown by since its start (what it loaded after the budget was made, the
// allocator's free lists, the body the call was just sent), a call up to what one call may
// hold is served, and one a byte past it is refused as never fitting.
TEST(ServerBudget, OnAnIdleServerACallUpToWhatOneCallMayHoldIsServedEveryTime) {
    std::atomic<std::size_t> resident{100 * kMiB};  // the process at its start
    auto server = std::make_shared<th::ServerBudget>(64 * kMiB, 1s, [&] { return resident.load(); });
    ASSERT_EQ(server->most_one_call_holds(), 33'554'432u);
    const th::CallLimits limits{10, 256 * kMiB, 256 * kMiB, server};
    struct Case {
        const char* what;
        std::size_t growth;  // since the start, before the call
        std::size_t call;
    };
    const Case cases[] = {
        {"a 25 MB body, resident once read, on a fresh server", 12 * kMiB + 25'000'000, 25'000'000},
        {"all one call may hold, the process grown by its own", 20 * kMiB, 33'554'432},
        {"all of it, after a storm left 90 MiB freed", 90 * kMiB, 33'554'432},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (int round = 0; round < 10; ++round) {
            resident = 100 * kMiB + c.growth;
            std::this_thread::sleep_for(3ms);  // past the reader's interval
            {
                th::CallBudget call(limits);
                // In steps, as a body or a result is charged, the process growing with them.
                for (std::size_t held = 0; held < c.call;) {
                    const std::size_t step = std::min<std::size_t>(4 * kMiB, c.call - held);
                    ASSERT_NO_THROW(call.keep(step, "The database")) << "round " << round << " at " << held;
                    held += step;
                    resident += step;
                }
                EXPECT_EQ(server->held(), c.call);
            }
            EXPECT_EQ(server->held(), 0u);
        }
    }
    th::CallBudget past(limits);
    try {
        past.keep(33'554'433, "The database");
        FAIL() << "past what one call may hold";
    } catch (const vesk_core::ServerBusy& refused) {
        EXPECT_EQ(refused.retry_after_seconds(), 0u);
        EXPECT_NE(std::string(refused.message()).find("of which one call may hold 33554432"), std::string::npos);
    }
}

// A call that waits for the others ends its wait as soon as their give-backs leave it
// still refused: the memory in its way was not theirs but its own, past its charges.
TEST(ServerBudget, AWaitEndsOnceTheOthersGaveBackAndItStillDoesNotFit) {
    std::atomic<std::size_t> resident{100 * kMiB};
    auto server = std::make_shared<th::ServerBudget>(128 * kMiB, 5s, [&] { return resident.load(); });
    ASSERT_TRUE(server->take(40 * kMiB, 40 * kMiB));
    th::CallBudget call(th::CallLimits{10, 256 * kMiB, 256 * kMiB, server});
    call.keep(20 * kMiB, "The database");
    resident = 100 * kMiB + 82 * kMiB;  // the others' 40 MiB, the call's 20 and 22 no charge names
    std::this_thread::sleep_for(5ms);
    const auto started = std::chrono::steady_clock::now();
    auto refused = std::async(std::launch::async, [&] {
        try {
            call.keep(20 * kMiB, "The database");
            return 200u;
        } catch (const vesk_core::ServerBusy& busy) {
            return busy.retry_after_seconds();
        }
    });
    EXPECT_EQ(refused.wait_for(300ms), std::future_status::timeout) << "the others' 40 MiB would make its room";
    server->give_back(40 * kMiB);  // given back, but the process has not shrunk
    EXPECT_EQ(refused.get(), 0u) << "no Retry-After";
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s) << "long before the wait's end";
}

}  // namespace server_budget_test
