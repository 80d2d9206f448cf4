#include "vesk_core/cache/cache_service.hpp"

#include <stdexcept>

#include "vesk_core/cache/memory_cache_backend.hpp"
#include "vesk_core/cache/redis_cache_backend.hpp"

namespace vesk_core::cache {

CacheService::CacheService(std::shared_ptr<CacheBackend> backend) : backend_(std::move(backend)) {
    if (!backend_) throw std::invalid_argument("CacheService needs a back end");
}

std::shared_ptr<CacheService> CacheService::in_memory() {
    return std::make_shared<CacheService>(std::make_shared<MemoryCacheBackend>());
}

std::shared_ptr<CacheService> CacheService::redis(const std::string& url) {
    return std::make_shared<CacheService>(std::make_shared<RedisCacheBackend>(redis::RedisPool::create(url)));
}

std::optional<std::string> CacheService::get(const std::string& key) const { return backend_->get(key); }

void CacheService::set(const std::string& key, const std::string& value) const {
    backend_->set(key, value, std::nullopt);
}

void CacheService::set(const std::string& key, const std::string& value, std::int64_t ttl_seconds) const {
    set(key, value, std::chrono::seconds(ttl_seconds));
}

void CacheService::set(const std::string& key, const std::string& value, std::chrono::seconds ttl) const {
    if (ttl.count() < 1) throw std::invalid_argument("A cache lifetime must be at least one second");
    backend_->set(key, value, std::chrono::duration_cast<std::chrono::milliseconds>(ttl));
}

bool CacheService::set_if_absent(const std::string& key, const std::string& value, std::int64_t ttl_seconds) const {
    return set_if_absent(key, value, std::chrono::seconds(ttl_seconds));
}

bool CacheService::delete_key(const std::string& key) const { return backend_->remove(key); }

std::optional<std::string> CacheService::take(const std::string& key) const { return backend_->take(key); }

bool CacheService::set_if_absent(const std::string& key, const std::string& value, std::chrono::seconds ttl) const {
    if (ttl.count() < 1) throw std::invalid_argument("A cache lifetime must be at least one second");
    return backend_->set_if_absent(key, value, std::chrono::duration_cast<std::chrono::milliseconds>(ttl));
}

Json CacheService::append_unique(const std::string& key, const std::vector<std::string>& values,
                                 std::optional<std::chrono::seconds> ttl) const {
    Ttl backend_ttl;
    if (ttl) {
        if (ttl->count() < 1) throw std::invalid_argument("A cache lifetime must be at least one second");
        backend_ttl = std::chrono::duration_cast<std::chrono::milliseconds>(*ttl);
    }
    return backend_->append_unique(key, values, backend_ttl);
}

void CacheService::ping() const { backend_->ping(); }

void CacheService::append_escaped(std::string& key, std::string_view part) {
    for (const char c : part) {
        if (c == '%') {
            key += "%25";
        } else if (c == ':') {
            key += "%3A";
        } else {
            key += c;
        }
    }
}

std::string CacheService::build_key_from(const std::vector<std::string>& parts) {
    std::string key;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) key += ':';
        append_escaped(key, parts[i]);
    }
    return key;
}

}  // namespace vesk_core::cache
