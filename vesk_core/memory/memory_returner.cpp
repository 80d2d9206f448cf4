/*
 * A thread of its own samples free and resident bytes once per period, passes each sample to a
 * rule that holds no clock or lock, and gives memory back when the rule agrees. The sample taken
 * right after a hand-back becomes the rule's new base. Once the thread starts, it alone touches
 * the rule, so the mutex guards just the stop flag.
 */
#include "vesk_core/memory/memory_returner.hpp"

#include <unistd.h>

#include <cstdio>

#include "vesk_core/memory/memory_return.hpp"

namespace vesk_core::memory {

HeapLook look_at_heap() noexcept {
    HeapLook look;
    look.free_bytes = heap_free_bytes();
    look.resident_bytes = resident_bytes();
    return look;
}

std::size_t resident_bytes() noexcept {
    std::size_t bytes = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        unsigned long long size = 0;
        unsigned long long resident = 0;
        if (std::fscanf(statm, "%llu %llu", &size, &resident) == 2) {
            bytes = static_cast<std::size_t>(resident) * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        }
        std::fclose(statm);
    }
    return bytes;
}

bool MemoryReturnRule::time_to_return(const HeapLook& now) noexcept {
    if (!started_) {
        started_ = true;
        base_resident_ = last_resident_ = now.resident_bytes;
        return false;
    }
    const bool settled = now.resident_bytes < last_resident_ + large_bytes_;
    // Subtracts the smaller from the larger, since the unsigned difference would wrap when the
    // size shrinks.
    const std::size_t moved = now.resident_bytes > last_resident_ ? now.resident_bytes - last_resident_
                                                                   : last_resident_ - now.resident_bytes;
    if (moved > large_bytes_ / 16) {
        quiet_looks_ = 0;
        handed_back_since_moved_ = false;
    } else if (quiet_looks_ < kQuietLooks) {
        ++quiet_looks_;
    }
    last_resident_ = now.resident_bytes;
    if (now.resident_bytes < base_resident_) base_resident_ = now.resident_bytes;
    const bool grown = now.resident_bytes >= base_resident_ + large_bytes_;
    const bool quiet = quiet_looks_ >= kQuietLooks && !handed_back_since_moved_;
    // With 16 MiB as the limit and a base of 100 MiB, a look at 130 is not settled (it jumped by
    // 30); the next at 131 is settled and grown, so it returns true if 16 MiB lie free.
    return settled && now.free_bytes >= large_bytes_ && (grown || quiet);
}

void MemoryReturnRule::returned(const HeapLook& after) noexcept {
    // The last size is reset too, or the drop the hand-back caused could count as a move and clear
    // the flag set below.
    base_resident_ = last_resident_ = after.resident_bytes;
    handed_back_since_moved_ = true;
}

MemoryReturner::MemoryReturner() : MemoryReturner(Options{}) {}

MemoryReturner::MemoryReturner(Options options) : options_(std::move(options)), rule_(options_.large_bytes) {
    if (!options_.give_back) options_.give_back = return_free_memory;
    // This first look only records the base, so its result is dropped.
    rule_.time_to_return(options_.look());
    thread_ = std::thread([this] { watch(); });
}

MemoryReturner::~MemoryReturner() {
    {
        // Set under the lock, so the flag cannot change between the watcher's check and its wait,
        // which would lose the wake-up.
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void MemoryReturner::watch() {
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, options_.period, [this] { return stopping_; })) {
        lock.unlock();
        if (rule_.time_to_return(options_.look())) {
            options_.give_back();
            rule_.returned(options_.look());
        }
        lock.lock();
    }
}

}  // namespace vesk_core::memory
