#pragma once
// The host's key-value cache: OAuth2 states, callback-URL lists, search results and
// progress markers. Values are byte strings (text or JSON text). All calls are
// synchronous and thread-safe; a back end that cannot reach its store raises
// ServiceUnavailable 503 "Cache unavailable".
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "vesk_core/cache/cache_backend.hpp"
#include "vesk_core/helpers/json_types.hpp"

namespace vesk_core::cache {

class CacheService {
public:
    explicit CacheService(std::shared_ptr<CacheBackend> backend);

    // The in-process cache (also what tests use).
    static std::shared_ptr<CacheService> in_memory();
    // The Redis cache at `url` (redis://[[user]:password@]host[:port][/db]). Does not
    // connect yet; call ping() to check the server.
    static std::shared_ptr<CacheService> redis(const std::string& url);

    std::optional<std::string> get(const std::string& key) const;
    // Stores without a lifetime.
    void set(const std::string& key, const std::string& value) const;
    // Stores for `ttl_seconds` seconds; a lifetime below one second is refused with
    // std::invalid_argument (a caller's constant gone wrong, not bad user input).
    void set(const std::string& key, const std::string& value, std::int64_t ttl_seconds) const;
    void set(const std::string& key, const std::string& value, std::chrono::seconds ttl) const;
    // The same as the std::chrono::seconds form below, for lifetimes kept as counts.
    bool set_if_absent(const std::string& key, const std::string& value, std::int64_t ttl_seconds) const;
    // The cache's `delete` (a C++ keyword): removes the entry; whether one existed.
    bool delete_key(const std::string& key) const;
    // Atomic get-and-delete, for one-time values such as OAuth2 states.
    std::optional<std::string> take(const std::string& key) const;
    // Store-if-absent: stores `value` for `ttl` only when no live entry holds `key`, and
    // says whether it did; of concurrent callers exactly one wins (a short lock shared by
    // every process on the cache). A lifetime below one second is refused as in set().
    bool set_if_absent(const std::string& key, const std::string& value, std::chrono::seconds ttl) const;
    // Adds `values` to the JSON list of strings stored under `key`, atomically, so that
    // concurrent appends lose nothing: items already stored keep their order, new values
    // follow in their order, and a value already present (exact text) is not added
    // again. A stored value that is not a JSON array is read as a one-item list. The
    // list is written in the dumps_ascii form (["a", "b"]) with `ttl` (none: no
    // lifetime). Returns the stored list.
    Json append_unique(const std::string& key, const std::vector<std::string>& values,
                       std::optional<std::chrono::seconds> ttl = std::nullopt) const;
    // Throws the 503 error when the back end cannot reach its store.
    void ping() const;

    // Joins key parts with ':'. Inside a part, '%' becomes "%25" and ':' becomes "%3A",
    // so different part lists never give the same key. An absent optional part is
    // written as the empty text.
    template <class... Parts>
    static std::string build_key(const Parts&... parts) {
        std::vector<std::optional<std::string_view>> optional_views{as_part(parts)...};
        std::string key;
        bool first = true;
        for (const auto& part : optional_views) {
            if (!first) key += ':';
            first = false;
            if (part) append_escaped(key, *part);
        }
        return key;
    }
    static std::string build_key_from(const std::vector<std::string>& parts);

private:
    static std::optional<std::string_view> as_part(const std::string& part) { return std::string_view(part); }
    static std::optional<std::string_view> as_part(std::string_view part) { return part; }
    static std::optional<std::string_view> as_part(const char* part) { return std::string_view(part); }
    static std::optional<std::string_view> as_part(const std::optional<std::string>& part) {
        if (!part) return std::nullopt;
        return std::string_view(*part);
    }
    static void append_escaped(std::string& key, std::string_view part);

    std::shared_ptr<CacheBackend> backend_;
};

}  // namespace vesk_core::cache
