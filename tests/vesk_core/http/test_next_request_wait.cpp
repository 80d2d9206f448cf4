/*
 * Replays a short history of earlier request arrivals into a NextRequestWait and checks whether it
 * then finds it worth waiting for the next one. Each table row starts from a fresh object, so
 * nothing carries over between rows. The history goes in first through show(), and worth_waiting()
 * is asked last, because its answer rests on the latest arrivals as well as on the connection and
 * core counts.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "vesk_core/http/next_request_wait.hpp"

namespace next_request_wait_tests {

using namespace std::chrono_literals;
using vesk_core::http::NextRequestWait;

// What the connection showed last, before the worker asks.
enum class Last { nothing, request_came_in_wait, wait_ended_empty, lane_after_50us, lane_after_200us, lane_after_5ms };

void show(NextRequestWait& wait, Last last) {
    switch (last) {
        case Last::nothing: break;
        case Last::request_came_in_wait: wait.waited(true); break;
        case Last::wait_ended_empty: wait.waited(false); break;
        case Last::lane_after_50us: wait.came_after(50us); break;
        case Last::lane_after_200us: wait.came_after(200us); break;
        case Last::lane_after_5ms: wait.came_after(5ms); break;
    }
}

TEST(NextRequestWait, WaitsOnlyForAQuickCallerNearlyAlone) {
    struct Case {
        std::string name;
        std::vector<Last> history;
        std::size_t connections;  // the asking one included
        std::size_t cores;
        bool waits;
    };
    // Three connections on eight cores may wait and two on two may not, yet a single connection on
    // a single core may.
    const std::vector<Case> cases = {
        {"a new connection, alone", {}, 1, 2, true},
        {"one other connection on two cores: its request would compete with the waiter", {}, 2, 2, false},
        {"sixteen callers on two cores", {Last::request_came_in_wait}, 16, 2, false},
        {"a few callers on many cores", {}, 3, 8, true},
        {"as many callers as cores", {}, 8, 8, false},
        {"one core, one caller: the I/O thread has nothing else to do", {}, 1, 1, true},
        {"the last wait caught the request", {Last::request_came_in_wait}, 1, 2, true},
        {"the last wait ended with nothing", {Last::wait_ended_empty}, 1, 2, false},
        {"a caller that paused once and then came at once through the lane",
         {Last::wait_ended_empty, Last::lane_after_50us}, 1, 2, true},
        {"a request exactly the wait's length after the answer", {Last::wait_ended_empty, Last::lane_after_200us}, 1,
         2, true},
        {"a caller with work of its own between calls", {Last::lane_after_5ms}, 1, 2, false},
        {"a slow caller that then came within a wait", {Last::lane_after_5ms, Last::request_came_in_wait}, 1, 2, true},
    };
    for (const auto& c : cases) {
        // With 200us as the wait's length, arrivals after 50us and after exactly 200us count as
        // quick, and one after 5ms does not.
        NextRequestWait wait(200us);
        // The order of events matters: a later quick arrival outweighs an earlier empty wait or
        // slow call.
        for (const Last last : c.history) show(wait, last);
        EXPECT_EQ(wait.worth_waiting(c.connections, c.cores), c.waits) << c.name;
    }
}

// An arrival after 0us is no longer than the wait itself, and still must not turn waiting on.
TEST(NextRequestWait, ANoughtWaitNeverWaits) {
    NextRequestWait wait(0us);
    EXPECT_FALSE(wait.worth_waiting(1, 8));
    wait.came_after(0us);
    EXPECT_FALSE(wait.worth_waiting(1, 8));
}

}  // namespace next_request_wait_tests
