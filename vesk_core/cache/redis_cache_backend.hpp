#pragma once
// The cache on Redis (7 or later: take is GETDEL). Lifetimes travel as SET ... PX. A
// transport failure is retried once on a fresh connection (a pooled connection may have
// gone stale while the server restarted); a second failure is VeskException 503.
#include <memory>

#include "vesk_core/cache/cache_backend.hpp"
#include "vesk_core/redis/redis_client.hpp"

namespace vesk_core::cache {

class RedisCacheBackend : public CacheBackend {
public:
    explicit RedisCacheBackend(std::shared_ptr<redis::RedisPool> pool);

    std::optional<std::string> get(const std::string& key) override;
    void set(const std::string& key, const std::string& value, Ttl ttl) override;
    bool remove(const std::string& key) override;
    bool set_if_absent(const std::string& key, const std::string& value, Ttl ttl) override;
    std::optional<std::string> take(const std::string& key) override;
    // WATCH, read, MULTI/SET/EXEC, retried while another writer got in between.
    Json append_unique(const std::string& key, const std::vector<std::string>& values, Ttl ttl) override;
    void ping() override;

private:
    template <class Work>
    auto run(Work&& work) -> decltype(work(std::declval<redis::RedisConnection&>()));

    std::shared_ptr<redis::RedisPool> pool_;
};

}  // namespace vesk_core::cache
