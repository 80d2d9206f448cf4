#pragma once
// Whether a worker that has answered a connection waits there for its next request.
//
// The wait spares a caller that sends its next request as soon as it has the answer the
// trip through the I/O thread and the pool. It pays only when both hold:
// - the caller is quick: its last next request came within the wait. A caller that does
//   work of its own between calls (an agent, the MCP SDK's client) leaves the worker to
//   wake at the wait's end for nothing and then go through the I/O thread anyway.
// - the caller is nearly alone: fewer connections are open than the process has cores.
//   Each other connection may bring a request at any moment, which the I/O thread reads
//   and a worker serves, and the waiter, woken by its own, then competes with them: it
//   is a marked wait (it holds no running place), so it queued behind the running
//   threads until their scheduler slice (milliseconds) ended. On a busy machine, at 16
//   and 64 connections on 2 cores, trivial calls then had a p99 ten times their p50 and
//   fewer calls/s than without the wait, even with the pool nearly empty (the requests
//   were waiting for the I/O thread); with one caller the wait gives 3% to 13% more.
// One per connection, touched by its owner alone.
#include <algorithm>
#include <chrono>
#include <cstddef>

namespace vesk_core::http {

class NextRequestWait {
public:
    using Clock = std::chrono::steady_clock;

    explicit NextRequestWait(std::chrono::microseconds longest) : longest_(longest) {}

    // After an answer, with `connections` open (the asking one among them) and `cores`
    // cores for the process. On one core a lone caller's worker still waits: the I/O
    // thread has nothing else to do meanwhile.
    bool worth_waiting(std::size_t connections, std::size_t cores) const {
        return longest_.count() > 0 && quick_caller_ && connections < std::max<std::size_t>(cores, 2);
    }
    // What the wait found: the next request, or nothing before it ended.
    void waited(bool request_came) { quick_caller_ = request_came; }
    // The next request came through the I/O thread this long after the answer was sent:
    // a wait would have caught it if it came within the wait.
    void came_after(Clock::duration gap) { quick_caller_ = gap <= longest_; }

private:
    std::chrono::microseconds longest_;
    bool quick_caller_ = true;  // until a caller shows otherwise
};

}  // namespace vesk_core::http
