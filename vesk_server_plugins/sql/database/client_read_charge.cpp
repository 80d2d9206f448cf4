#include "vesk_server_plugins/sql/database/client_read_charge.hpp"

#include "vesk_server_plugins/sql/database/errors.hpp"

namespace vesk_server_plugins::sql::database {
namespace {

// A result's growth is charged a step at a time, not at every read.
constexpr std::size_t kChargeStep = 1024 * 1024;
// Past this the library's buffers are more than a pooled connection should keep.
constexpr std::int64_t kKeptByConnection = 1024 * 1024;
// What the library's buffers held before they grew for the message (libpq's first read
// buffer: 16 KiB), which its growth leaves out: the reservation is the growth and these.
constexpr std::int64_t kFirstBuffers = 64 * 1024;

}  // namespace

void ClientReadCharge::hold_growth() {
    // What the library builds of a message it has read whole (its result) is resident
    // before anything could charge it, so the budget's check of the resident size counts
    // it; charged here is what it sets aside while it reads, before the bytes arrive.
    // The answer limit speaks before the budget: a value that could never be answered is
    // refused as too large, whatever room the process has.
    if (reservation_factor_ > 0 &&
        static_cast<std::size_t>(library_ + kFirstBuffers) >= reservation_factor_ * max_result_bytes_) {
        throw ResultTooLarge(max_result_bytes_);
    }
    if (static_cast<std::size_t>(library_) > held_.bytes()) {
        held_.grow_to(static_cast<std::size_t>(library_), kChargeStep, "The database");
    }
}

void ClientReadCharge::closed() noexcept {
    library_ = 0;
    held_.reset();
}

bool ClientReadCharge::grew_large() const noexcept { return most_ > kKeptByConnection; }

}  // namespace vesk_server_plugins::sql::database
