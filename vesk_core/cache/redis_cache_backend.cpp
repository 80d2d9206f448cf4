#include "vesk_core/cache/redis_cache_backend.hpp"

#include <thread>

#include "vesk_core/exception.hpp"
#include "vesk_core/helpers/json.hpp"
#include "vesk_core/log/log.hpp"
#include "vesk_core/threading/descriptor_limit.hpp"

namespace vesk_core::cache {
namespace {

constexpr int kAppendAttempts = 100;

[[noreturn]] void unavailable(const redis::RedisError& error) {
    if (dynamic_cast<const redis::RedisAtDescriptorLimit*>(&error) != nullptr) {
        threading::refuse_at_descriptor_limit("a connection to Redis");
    }
    log::get("vesk_core.cache")->error("Cache unavailable: {}", error.what());
    throw ServiceUnavailable("Cache unavailable", error.what());
}

const redis::RedisReply& checked(const redis::RedisReply& reply) {
    if (reply.is_error()) throw InternalError("Cache error: " + reply.str);
    return reply;
}

std::optional<std::string> string_or_nil(const redis::RedisReply& reply) {
    checked(reply);
    if (reply.is_nil()) return std::nullopt;
    return reply.str;
}

std::vector<std::string> set_command(const std::string& key, const std::string& value, Ttl ttl) {
    std::vector<std::string> argv{"SET", key, value};
    if (ttl) {
        argv.emplace_back("PX");
        argv.push_back(std::to_string(std::max<long long>(1, ttl->count())));
    }
    return argv;
}

}  // namespace

RedisCacheBackend::RedisCacheBackend(std::shared_ptr<redis::RedisPool> pool) : pool_(std::move(pool)) {}

template <class Work>
auto RedisCacheBackend::run(redis::Repeat repeat, Work&& work)
    -> decltype(work(std::declval<redis::RedisConnection&>(), redis::Attempt::First)) {
    try {
        return pool_->run(repeat, std::forward<Work>(work));
    } catch (const redis::RedisError& error) {
        unavailable(error);
    }
}

std::optional<std::string> RedisCacheBackend::get(const std::string& key) {
    return run(redis::Repeat::Safe,
               [&](redis::RedisConnection& c, redis::Attempt) { return string_or_nil(c.command({"GET", key})); });
}

void RedisCacheBackend::set(const std::string& key, const std::string& value, Ttl ttl) {
    run(redis::Repeat::Safe,
        [&](redis::RedisConnection& c, redis::Attempt) { checked(c.command(set_command(key, value, ttl))); });
}

// Sent again, DEL removes what the first run left; what the first run removed is then
// counted as not there.
bool RedisCacheBackend::remove(const std::string& key) {
    return run(redis::Repeat::Safe,
               [&](redis::RedisConnection& c, redis::Attempt) { return checked(c.command({"DEL", key})).integer > 0; });
}

// A value taken by a run whose reply was lost is gone: never sent twice.
std::optional<std::string> RedisCacheBackend::take(const std::string& key) {
    return run(redis::Repeat::Unsafe,
               [&](redis::RedisConnection& c, redis::Attempt) { return string_or_nil(c.command({"GETDEL", key})); });
}

bool RedisCacheBackend::set_if_absent(const std::string& key, const std::string& value,
                                      std::chrono::milliseconds ttl) {
    return run(redis::Repeat::Safe, [&](redis::RedisConnection& c, redis::Attempt attempt) {
        auto argv = set_command(key, value, ttl);
        argv.emplace_back("NX");
        if (!checked(c.command(argv)).is_nil()) return true;  // "OK" when stored, nil when the key was held
        // The first run may have stored before its reply was lost: the key holding this
        // very value is read as ours. (A holder that stored the same text in that instant
        // reads as us too; the values guarded here are markers, not owner names.)
        return attempt == redis::Attempt::Again && string_or_nil(c.command({"GET", key})) == value;
    });
}

// The merge adds only what is missing, so a second run stores what the first would have.
Json RedisCacheBackend::append_unique(const std::string& key, const std::vector<std::string>& values, Ttl ttl) {
    return run(redis::Repeat::Safe, [&](redis::RedisConnection& c, redis::Attempt) {
        for (int attempt = 0; attempt < kAppendAttempts; ++attempt) {
            checked(c.command({"WATCH", key}));
            Json merged;
            try {
                merged = merge_unique(string_or_nil(c.command({"GET", key})), values);
            } catch (const redis::RedisError&) {
                throw;
            } catch (...) {
                c.command({"UNWATCH"});
                throw;
            }
            const auto replies = c.pipeline({{"MULTI"}, set_command(key, helpers::dumps_ascii(merged), ttl), {"EXEC"}});
            checked(replies[0]);
            checked(replies[1]);
            const auto& exec = checked(replies[2]);
            if (!exec.is_nil()) {
                if (!exec.elements.empty()) checked(exec.elements[0]);
                return merged;
            }
            // Another writer changed the key between WATCH and EXEC: read again.
            std::this_thread::sleep_for(std::chrono::microseconds(50 * (attempt + 1)));
        }
        throw VeskException("Cache error: the list at one key kept changing; gave up appending", 503);
    });
}

void RedisCacheBackend::ping() {
    run(redis::Repeat::Safe, [&](redis::RedisConnection& c, redis::Attempt) { checked(c.command({"PING"})); });
}

}  // namespace vesk_core::cache
