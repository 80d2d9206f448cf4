#pragma once
// Asks the kernel's scheduler for short turns on the CPU for the calling thread.
//
// The HTTP engine's I/O threads run for microseconds each time they wake (read, parse,
// hand the request to a worker) and then wait again. With the cores busy, a woken thread
// waits for the running one's turn to end, and the scheduler's default turn is
// milliseconds: every connection of that I/O thread waited with it. A thread that asked
// for a short turn goes ahead when it wakes. Linux 6.12 and later honour it; elsewhere
// the request is ignored. Workers keep the default: handlers that compute would be cut
// into short turns too.
namespace vesk_core::threading {

void ask_for_short_slice() noexcept;

}  // namespace vesk_core::threading
