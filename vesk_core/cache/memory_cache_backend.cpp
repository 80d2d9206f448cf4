#include "vesk_core/cache/memory_cache_backend.hpp"

#include "vesk_core/helpers/json.hpp"

namespace vesk_core::cache {

MemoryCacheBackend::Entries::iterator MemoryCacheBackend::find_live(const std::string& key, Clock::time_point now) {
    auto it = entries_.find(key);
    if (it == entries_.end()) return it;
    if (it->second.expiry && (*it->second.expiry)->first <= now) {
        erase(it);
        return entries_.end();
    }
    return it;
}

void MemoryCacheBackend::erase(Entries::iterator it) {
    if (it->second.expiry) expiry_.erase(*it->second.expiry);
    entries_.erase(it);
}

void MemoryCacheBackend::store(const std::string& key, std::string value, Ttl ttl, Clock::time_point now) {
    auto [it, inserted] = entries_.try_emplace(key);
    if (!inserted && it->second.expiry) {
        expiry_.erase(*it->second.expiry);
        it->second.expiry.reset();
    }
    it->second.value = std::move(value);
    if (ttl) it->second.expiry = expiry_.emplace(now + *ttl, key);
    sweep(now);
}

void MemoryCacheBackend::sweep(Clock::time_point now) {
    for (std::size_t i = 0; i < kSweepBatch && !expiry_.empty(); ++i) {
        const auto first = expiry_.begin();
        if (first->first > now) break;
        const auto it = entries_.find(first->second);
        expiry_.erase(first);
        if (it != entries_.end()) {
            it->second.expiry.reset();
            entries_.erase(it);
        }
    }
}

std::optional<std::string> MemoryCacheBackend::get(const std::string& key) {
    std::lock_guard lock(mutex_);
    const auto it = find_live(key, Clock::now());
    if (it == entries_.end()) return std::nullopt;
    return it->second.value;
}

void MemoryCacheBackend::set(const std::string& key, const std::string& value, Ttl ttl) {
    std::lock_guard lock(mutex_);
    store(key, value, ttl, Clock::now());
}

bool MemoryCacheBackend::set_if_absent(const std::string& key, const std::string& value, Ttl ttl) {
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    if (find_live(key, now) != entries_.end()) return false;
    store(key, value, ttl, now);
    return true;
}

bool MemoryCacheBackend::remove(const std::string& key) {
    std::lock_guard lock(mutex_);
    const auto it = find_live(key, Clock::now());
    if (it == entries_.end()) return false;
    erase(it);
    return true;
}

std::optional<std::string> MemoryCacheBackend::take(const std::string& key) {
    std::lock_guard lock(mutex_);
    const auto it = find_live(key, Clock::now());
    if (it == entries_.end()) return std::nullopt;
    std::string value = std::move(it->second.value);
    erase(it);
    return value;
}

Json MemoryCacheBackend::append_unique(const std::string& key, const std::vector<std::string>& values, Ttl ttl) {
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    const auto it = find_live(key, now);
    std::optional<std::string> stored;
    if (it != entries_.end()) stored = it->second.value;
    Json merged = merge_unique(stored, values);
    store(key, helpers::dumps_ascii(merged), ttl, now);
    return merged;
}

std::size_t MemoryCacheBackend::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

}  // namespace vesk_core::cache
