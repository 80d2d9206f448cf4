#pragma once
// Where the cache keeps its entries. The in-process back end is the default; the Redis
// back end is chosen when VESK_REDIS_URL is set. A back end that cannot reach its store
// throws ServiceUnavailable 503 "Cache unavailable" (the cause only in the log).
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"

namespace vesk_core::cache {

using Ttl = std::optional<std::chrono::milliseconds>;

class CacheBackend {
public:
    virtual ~CacheBackend() = default;

    virtual std::optional<std::string> get(const std::string& key) = 0;
    // No ttl: the entry lives until deleted (and a previous lifetime is dropped).
    virtual void set(const std::string& key, const std::string& value, Ttl ttl) = 0;
    // Whether an entry was removed.
    virtual bool remove(const std::string& key) = 0;
    // Reads and removes in one step: two concurrent takes never both see the value.
    virtual std::optional<std::string> take(const std::string& key) = 0;
    // Stores only when no live entry holds `key`, in one step: of concurrent callers
    // exactly one gets true. The lifetime is required: what this guards must not be
    // held for ever by a caller that died.
    virtual bool set_if_absent(const std::string& key, const std::string& value, std::chrono::milliseconds ttl) = 0;
    // Adds `values` to the JSON list stored under `key` in one atomic step (see
    // CacheService::append_unique) and returns the stored list.
    virtual Json append_unique(const std::string& key, const std::vector<std::string>& values, Ttl ttl) = 0;
    // Throws the 503 error when the store cannot be reached.
    virtual void ping() = 0;
};

// The operations of a back end, declared once for the back ends that implement them
// (ping apart: the in-process one answers it inline).
#define VESK_CACHE_BACKEND_OVERRIDES                                                                        \
    std::optional<std::string> get(const std::string& key) override;                                       \
    void set(const std::string& key, const std::string& value, ::vesk_core::cache::Ttl ttl) override;       \
    bool remove(const std::string& key) override;                                                          \
    std::optional<std::string> take(const std::string& key) override;                                      \
    bool set_if_absent(const std::string& key, const std::string& value, std::chrono::milliseconds ttl) override; \
    ::vesk_core::Json append_unique(const std::string& key, const std::vector<std::string>& values,         \
                                    ::vesk_core::cache::Ttl ttl) override

// The merge rule shared by the back ends: the stored value parsed as a JSON array (a
// value that is not a JSON array counts as one string item), then each new value that
// is not already an item, in order. Returns the merged list.
Json merge_unique(const std::optional<std::string>& stored, const std::vector<std::string>& values);

}  // namespace vesk_core::cache
