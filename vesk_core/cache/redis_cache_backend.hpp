#pragma once
// The cache on Redis (7 or later: take is GETDEL, set_if_absent SET NX). Lifetimes travel
// as SET ... PX. A pooled connection the server closed (a restart) is dropped before use;
// one closed under a command sends that command again on a fresh connection when a second
// run is harmless (everything but take), and a SET NX sent again reads back whether the
// first stored. Any other failure is ServiceUnavailable 503 "Cache unavailable", its
// cause (host, port, the client's text) in the log only.
#include <memory>

#include "vesk_core/cache/cache_backend.hpp"
#include "vesk_core/redis/redis_client.hpp"

namespace vesk_core::cache {

class RedisCacheBackend : public CacheBackend {
public:
    explicit RedisCacheBackend(std::shared_ptr<redis::RedisPool> pool);

    // append_unique: WATCH, read, MULTI/SET/EXEC, retried while another writer got in
    // between.
    VESK_CACHE_BACKEND_OVERRIDES;
    void ping() override;

private:
    template <class Work>
    auto run(redis::Repeat repeat, Work&& work)
        -> decltype(work(std::declval<redis::RedisConnection&>(), redis::Attempt::First));

    std::shared_ptr<redis::RedisPool> pool_;
};

}  // namespace vesk_core::cache
