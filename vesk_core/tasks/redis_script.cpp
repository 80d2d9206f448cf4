/*
 * Hashes a Lua source once at construction and then calls it by that hash, sending the full text
 * only when the server replies NOSCRIPT. The digest has to be lowercase hex over exactly the bytes
 * of source_, since EVALSHA looks scripts up by it.
 */
#include "vesk_core/tasks/redis_script.hpp"

#include <openssl/sha.h>

namespace vesk_core::tasks {

RedisScript::RedisScript(std::string source) : source_(std::move(source)) {
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(source_.data()), source_.size(), digest);
    static constexpr char kHex[] = "0123456789abcdef";
    for (unsigned char byte : digest) {
        sha1_ += kHex[byte >> 4];
        sha1_ += kHex[byte & 0x0f];
    }
}

redis::RedisReply RedisScript::run(redis::RedisConnection& connection, const std::vector<std::string>& keys,
                                   const std::vector<std::string>& args) const {
    std::vector<std::string> argv{"EVALSHA", sha1_, std::to_string(keys.size())};
    argv.insert(argv.end(), keys.begin(), keys.end());
    argv.insert(argv.end(), args.begin(), args.end());
    auto reply = connection.command(argv);
    // NOSCRIPT means nothing ran, so sending the same keys and arguments again cannot apply the
    // step twice.
    if (reply.is_error() && reply.str.rfind("NOSCRIPT", 0) == 0) {
        argv[0] = "EVAL";
        argv[1] = source_;
        reply = connection.command(argv);
    }
    return reply;
}

}  // namespace vesk_core::tasks
