#pragma once
// What a database client library holds of the heap for the result it reads, seen from
// outside it: the calling thread's heap growth inside the library's calls (its results'
// freeing among them). A library sets aside a message's whole length when it reads the message's
// header (libpq reserves it, rounded up to a power of two, before its body has come), so
// this sees a large value when it starts to arrive, not once it is read whole: it is held
// for the call and the process as it grows, and a value past the answer limit is refused
// then. Where the allocator counts nothing per thread (glibc's malloc) nothing is seen.
//
// A result of a million rows calls the library a few times a row, so a reading is two loads
// of the allocator's counts (memory::ThreadHeapCounter) and a charge that stays below what
// is ever charged adds and compares only.
#include <cstddef>
#include <cstdint>

#include "vesk_core/memory/memory.hpp"
#include "vesk_core/threading/call_budget.hpp"

namespace vesk_server_plugins::sql::database {

class ClientReadCharge {
public:
    // `reservation_factor`: at most how many times a message's length the library sets
    // aside for it (libpq: 2); what it holds past that many times `max_result_bytes` is a
    // message past the answer limit. 0: the library bounds its messages itself. Made and
    // used on the thread that reads.
    ClientReadCharge(std::size_t max_result_bytes, std::size_t reservation_factor) noexcept
        : max_result_bytes_(max_result_bytes), reservation_factor_(reservation_factor) {}

    // Read before a call into the library that may read or parse...
    std::int64_t mark() const noexcept { return heap_.read(); }
    // ...and given after it (or after several, with nothing of ours between them); returns
    // the reading it took, the mark of what follows. `reading`: the library waits for the
    // rest of a message; then what it holds is held for the process (the most it held,
    // until the read ends), and ResultTooLarge is thrown once what it set aside passes the
    // answer limit's reservation, or the call's or the process's refusal
    // (OutsideAnswerError, ServerBusy) past the budget.
    std::int64_t charge(std::int64_t mark, bool reading) {
        const std::int64_t now = heap_.read();
        library_ += now - mark;
        if (library_ > most_) most_ = library_;
        if (reading && library_ > kUncharged) hold_growth();
        return now;
    }

    // The connection was closed, its buffers with it: nothing of the library's is held.
    void closed() noexcept;

    // Whether the library grew by more than a connection should keep after the call (its
    // buffers, grown for a large value, never shrink): such a connection is closed, not pooled.
    bool grew_large() const noexcept;

private:
    // What a library may hold before it is charged at all: every ordinary result stays below,
    // so the ordinary road asks nothing of the budget.
    static constexpr std::int64_t kUncharged = 256 * 1024;

    // What the library sets aside while it reads, before the bytes arrive, held or refused.
    void hold_growth();

    const vesk_core::memory::ThreadHeapCounter heap_;
    std::size_t max_result_bytes_;
    std::size_t reservation_factor_;
    std::int64_t library_ = 0;  // what the library holds more than when the read began
    std::int64_t most_ = 0;     // the most it held, results included
    // Only passes through, so held for the process (the answer limit bounds it for the call),
    // without waiting while the charges are full: the connection is held meanwhile.
    vesk_core::threading::HeldBytes held_{vesk_core::threading::CallBudget::Holding::kProcess, false};
};

}  // namespace vesk_server_plugins::sql::database
