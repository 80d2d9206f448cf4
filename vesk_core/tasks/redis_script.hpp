#pragma once
// A Lua script run with EVALSHA, loaded with EVAL the first time a server does not
// know it (a fresh or restarted server).
#include <string>
#include <vector>

#include "vesk_core/redis/redis_client.hpp"

namespace vesk_core::tasks {

class RedisScript {
public:
    explicit RedisScript(std::string source);

    // Error replies of the script itself come back as replies; transport failures
    // throw RedisError.
    redis::RedisReply run(redis::RedisConnection& connection, const std::vector<std::string>& keys,
                          const std::vector<std::string>& args) const;

private:
    std::string source_;
    std::string sha1_;
};

}  // namespace vesk_core::tasks
