#pragma once
// The in-process cache: one map under one mutex. Expired entries are dropped when they
// are read and, a bounded batch at a time, on every write, so a busy process never keeps
// more than a little dead weight and no write pays for a full scan.
#include <chrono>
#include <map>
#include <mutex>
#include <unordered_map>

#include "vesk_core/cache/cache_backend.hpp"

namespace vesk_core::cache {

class MemoryCacheBackend : public CacheBackend {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t kSweepBatch = 64;

    VESK_CACHE_BACKEND_OVERRIDES;
    void ping() override {}

    // Entries held, expired ones not yet swept included.
    std::size_t size() const;

private:
    using ExpiryIndex = std::multimap<Clock::time_point, std::string>;
    struct Entry {
        std::string value;
        std::optional<ExpiryIndex::iterator> expiry;
    };
    using Entries = std::unordered_map<std::string, Entry>;

    // Callers hold mutex_.
    Entries::iterator find_live(const std::string& key, Clock::time_point now);
    void erase(Entries::iterator it);
    void store(const std::string& key, std::string value, Ttl ttl, Clock::time_point now);
    void sweep(Clock::time_point now);

    mutable std::mutex mutex_;
    Entries entries_;
    ExpiryIndex expiry_;
};

}  // namespace vesk_core::cache
