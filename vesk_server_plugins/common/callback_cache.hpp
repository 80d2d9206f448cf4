#pragma once
// The callback URLs kept in the host's cache beside a piece of background work, so that
// whoever finishes the work (a worker in another process, or a later request) can
// deliver to every caller that asked for it. Entries live VESK_CALLBACK_URLS_TTL_SECONDS
// (default one day) from the last save, so lists of work that never finishes do not pile
// up. Saves are one atomic cache append: concurrent saves for one key lose no URL.
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_core/host_fwd.hpp"

namespace vesk_server_plugins::common {

inline constexpr std::string_view CALLBACK_URL_CACHE_KEY_PREFIX = "CALLBACK_URLS:";
inline constexpr std::string_view CALLBACK_URLS_TTL_SETTING = "VESK_CALLBACK_URLS_TTL_SECONDS";
inline constexpr std::chrono::seconds DEFAULT_CALLBACK_URLS_TTL{24 * 60 * 60};

// "CALLBACK_URLS:" followed by the caller's key, unchanged.
std::string generate_callback_cache_key(std::string_view cache_key);

// The lifetime setting; a value below one second or not a number is refused with
// std::runtime_error naming the setting.
std::chrono::seconds callback_urls_ttl(const vesk_core::ConfigService& config);

// Adds `urls` to the list stored for `cache_key` (stored ones first, repeats dropped)
// and gives the entry `ttl`. Refuses a URL that is not http or https with
// vesk_core::ValueError (400) before the cache is touched; a cache failure is logged,
// not raised.
void save_callback_urls(const vesk_core::cache::CacheService& cache, const std::string& cache_key,
                        const std::vector<std::string>& urls, std::chrono::seconds ttl = DEFAULT_CALLBACK_URLS_TTL);

// The stored list; empty when there is none or it cannot be read (logged).
std::vector<std::string> get_callback_urls(const vesk_core::cache::CacheService& cache, const std::string& cache_key);

// Removes the entry; a cache failure reaches the caller.
void delete_callback_urls(const vesk_core::cache::CacheService& cache, const std::string& cache_key);

}  // namespace vesk_server_plugins::common
