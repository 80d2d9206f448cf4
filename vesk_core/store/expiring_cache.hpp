#pragma once
// A bounded, thread-safe map whose entries live for a fixed time: the store keeps what
// every request looks up (clients, tokens, integrations) here so a call does not pay a
// database round for each.
//
// Entries are spread over shards, each with its own lock, so concurrent requests rarely
// wait for each other. Reads share the lock: every request of one caller reads the same
// few keys, so they meet in one shard. Invalidation is guarded by tickets: a reader takes
// a ticket before it reads the source and stores what it read only when nothing of that
// shard was invalidated in between, so a value read before a write can never be kept after it.
// A time to live of zero turns the cache off (every get misses, nothing is stored).
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>

namespace vesk_core::store {

template <class Value>
class ExpiringCache {
public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;

    // What a reader holds between taking a ticket and putting what it read.
    struct Ticket {
        std::size_t shard = 0;
        std::uint64_t generation = 0;
    };

    explicit ExpiringCache(Clock::duration time_to_live, std::size_t capacity = 65536, Now now = {})
        : time_to_live_(time_to_live),
          shard_capacity_(capacity / kShards + 1),
          now_(now ? std::move(now) : Now([] { return Clock::now(); })) {}

    ExpiringCache(const ExpiringCache&) = delete;
    ExpiringCache& operator=(const ExpiringCache&) = delete;

    bool enabled() const noexcept { return time_to_live_ > Clock::duration::zero(); }

    std::optional<Value> get(const std::string& key) const {
        return find(key, [](const Value& value) { return std::optional<Value>(value); });
    }

    // What `pick` (const Value& -> std::optional<T>) takes from the live entry of `key`,
    // read under the shard's lock so that only the part wanted is copied; none on a miss.
    template <class Pick>
    auto find(const std::string& key, Pick&& pick) const -> std::invoke_result_t<Pick, const Value&> {
        if (!enabled()) return {};
        Shard& shard = shard_of(key);
        const std::shared_lock lock(shard.mutex);
        const auto found = shard.entries.find(key);
        // An expired entry stays until it is put over or room is made.
        if (found == shard.entries.end() || found->second.expires <= now_()) return {};
        return pick(found->second.value);
    }

    // The kept value of `key`, else what `load` (() -> std::optional<Value>) reads from the
    // source, kept when there is one. Absent values are never kept, so what another
    // process adds is found at once.
    template <class Load>
    std::optional<Value> get_or_load(const std::string& key, Load&& load) {
        if (auto kept = get(key)) return kept;
        const Ticket guard = ticket(key);
        std::optional<Value> loaded = load();
        if (loaded) put(key, *loaded, guard);
        return loaded;
    }

    Ticket ticket(const std::string& key) const {
        const std::size_t index = shard_index(key);
        Shard& shard = shards_[index];
        const std::shared_lock lock(shard.mutex);
        return Ticket{index, shard.generation};
    }

    void put(const std::string& key, Value value, const Ticket& ticket) {
        if (!enabled()) return;
        Shard& shard = shards_[ticket.shard];
        const std::lock_guard lock(shard.mutex);
        if (shard.generation != ticket.generation) return;
        const auto now = now_();
        make_room(shard, now);
        shard.entries.insert_or_assign(key, Entry{std::move(value), now + time_to_live_});
    }

    // Changes the live entry of `key` in place (or starts one from nothing) under the
    // ticket's guard. The entry keeps its first expiry, so nothing in it outlives the
    // time to live counted from when it was read.
    template <class Change>
    void update(const std::string& key, const Ticket& ticket, Change&& change) {
        if (!enabled()) return;
        Shard& shard = shards_[ticket.shard];
        const std::lock_guard lock(shard.mutex);
        if (shard.generation != ticket.generation) return;
        const auto now = now_();
        const auto found = shard.entries.find(key);
        if (found != shard.entries.end() && found->second.expires > now) {
            change(found->second.value);
            return;
        }
        if (found != shard.entries.end()) shard.entries.erase(found);
        make_room(shard, now);
        Value value{};
        change(value);
        shard.entries.emplace(key, Entry{std::move(value), now + time_to_live_});
    }

    void erase(const std::string& key) {
        Shard& shard = shard_of(key);
        const std::lock_guard lock(shard.mutex);
        ++shard.generation;
        shard.entries.erase(key);
    }

    void clear() {
        for (Shard& shard : shards_) {
            const std::lock_guard lock(shard.mutex);
            ++shard.generation;
            shard.entries.clear();
        }
    }

private:
    static constexpr std::size_t kShards = 16;

    struct Entry {
        Value value;
        Clock::time_point expires;
    };
    struct Shard {
        std::shared_mutex mutex;
        std::uint64_t generation = 0;
        std::unordered_map<std::string, Entry> entries;
    };

    void make_room(Shard& shard, Clock::time_point now) {
        if (shard.entries.size() < shard_capacity_) return;
        std::erase_if(shard.entries, [&](const auto& entry) { return entry.second.expires <= now; });
        // Still full: many live keys at once; starting over keeps the bound simple.
        if (shard.entries.size() >= shard_capacity_) shard.entries.clear();
    }

    static std::size_t shard_index(const std::string& key) { return std::hash<std::string>{}(key) % kShards; }
    Shard& shard_of(const std::string& key) const { return shards_[shard_index(key)]; }

    Clock::duration time_to_live_;
    std::size_t shard_capacity_;
    Now now_;
    mutable std::array<Shard, kShards> shards_;
};

}  // namespace vesk_core::store
