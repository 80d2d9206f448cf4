#pragma once
// Whether a worker that has answered a connection waits there for its next request.
//
// The wait spares a caller that sends its next request as soon as it has the answer the
// trip through the I/O thread and the pool. It pays only when both hold:
// - the caller is quick: its last next request came within the wait. A caller that does
//   work of its own between calls (an agent, the MCP SDK's client) leaves the worker to
//   wake at the wait's end for nothing and then go through the I/O thread anyway.
// - a core is free for the waiter. The wait is a marked one (it holds no running place),
//   so with the cores busy a waiter woken by its request queues behind the running
//   threads, and a thread that finds its own next request already there each time it
//   looks keeps its core for a whole scheduler slice (milliseconds): the others' wake-ups
//   waited behind it, and trivial calls had a p99 ten times their p50.
// One per connection, touched by its owner alone.
#include <chrono>
#include <cstddef>

namespace vesk_core::http {

class NextRequestWait {
public:
    using Clock = std::chrono::steady_clock;

    explicit NextRequestWait(std::chrono::microseconds longest) : longest_(longest) {}

    // After an answer, with `running` of the pool's jobs on the CPU (the asking one among
    // them) and `cores` cores for them.
    bool worth_waiting(std::size_t running, std::size_t cores) const {
        return longest_.count() > 0 && quick_caller_ && running <= cores;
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
