#include "vesk_server_plugins/common/callback_cache.hpp"

#include <spdlog/logger.h>

#include <exception>
#include <stdexcept>

#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_core/log/log_text.hpp"
#include "vesk_server_plugins/common/callback.hpp"
#include "vesk_server_plugins/common/callback_log.hpp"

namespace vesk_server_plugins::common {

std::string generate_callback_cache_key(std::string_view cache_key) {
    std::string key(CALLBACK_URL_CACHE_KEY_PREFIX);
    key += cache_key;
    return key;
}

std::chrono::seconds callback_urls_ttl(const vesk_core::ConfigService& config) {
    const std::string setting(CALLBACK_URLS_TTL_SETTING);
    const long long seconds = config.get_int(setting, DEFAULT_CALLBACK_URLS_TTL.count());
    if (seconds < 1) throw std::runtime_error(setting + " must be at least 1 (seconds)");
    return std::chrono::seconds(seconds);
}

void save_callback_urls(const vesk_core::cache::CacheService& cache, const std::string& cache_key,
                        const std::vector<std::string>& urls, std::chrono::seconds ttl) {
    if (urls.empty()) {
        callback_log().debug("No URLs provided to save");
        return;
    }
    validate_callback_urls(urls);
    try {
        const auto stored = cache.append_unique(generate_callback_cache_key(cache_key), urls, ttl);
        callback_log().info("Successfully saved {} callback URLs to cache", stored.size());
    } catch (const std::exception& error) {
        callback_log().error("Failed to save callback URLs to cache: {}", vesk_core::log::log_text_of(error));
    }
}

std::vector<std::string> get_callback_urls(const vesk_core::cache::CacheService& cache, const std::string& cache_key) {
    try {
        const auto value = cache.get(generate_callback_cache_key(cache_key));
        auto urls = value ? parse_callback_urls(std::string_view(*value)) : std::vector<std::string>{};
        callback_log().debug("Retrieved {} callback URLs from cache", urls.size());
        return urls;
    } catch (const std::exception& error) {
        callback_log().error("Failed to retrieve callback URLs from cache: {}", vesk_core::log::log_text_of(error));
        return {};
    }
}

void delete_callback_urls(const vesk_core::cache::CacheService& cache, const std::string& cache_key) {
    cache.delete_key(generate_callback_cache_key(cache_key));
    callback_log().info("Successfully deleted callback URLs from cache");
}

}  // namespace vesk_server_plugins::common
