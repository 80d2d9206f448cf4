/*
 * Talks to Redis over blocking hiredis connections and shares them through a pool of bounded size.
 * RedisUrl::parse turns the configured address into host, port, credentials and database, which a
 * RedisConnection uses to connect, authenticate and select. Commands are queued by append and
 * answered by read_reply, one reply per command in order; a failure in either marks the connection
 * broken. The pool lends connections as leases, whose destructor gives them back, and its mutex
 * guards idle_ and open_, the count of places taken by idle, lent and still connecting ones.
 */
#include "vesk_core/redis/redis_client.hpp"
#include "vesk_core/threading/blocking_region.hpp"
#include "vesk_core/threading/descriptor_limit.hpp"

#include <hiredis/hiredis.h>

#include <poll.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

namespace vesk_core::redis {
namespace {

// Lets a unique_ptr own the hiredis reply, so it is freed even when copying it throws.
struct ReplyDeleter {
    void operator()(redisReply* reply) const { freeReplyObject(reply); }
};

// Copies the whole reply tree, so the result outlives the hiredis reply. Strings are taken by
// length and may hold zero bytes; arrays recurse; a type without its own case comes back as Nil.
RedisReply copy_reply(const redisReply* raw) {
    RedisReply reply;
    switch (raw->type) {
        case REDIS_REPLY_STRING:
            reply.type = RedisReply::Type::String;
            reply.str.assign(raw->str, raw->len);
            break;
        case REDIS_REPLY_STATUS:
            reply.type = RedisReply::Type::Status;
            reply.str.assign(raw->str, raw->len);
            break;
        case REDIS_REPLY_ERROR:
            reply.type = RedisReply::Type::Error;
            reply.str.assign(raw->str, raw->len);
            break;
        case REDIS_REPLY_INTEGER:
            reply.type = RedisReply::Type::Integer;
            reply.integer = raw->integer;
            break;
        case REDIS_REPLY_ARRAY:
            reply.type = RedisReply::Type::Array;
            reply.elements.reserve(raw->elements);
            for (size_t i = 0; i < raw->elements; ++i) reply.elements.push_back(copy_reply(raw->element[i]));
            break;
        default:
            reply.type = RedisReply::Type::Nil;
    }
    return reply;
}

// hiredis reports a peer that went away as end of file or as an I/O error with errno
// still set from the failed call.
bool closed_by_peer(const redisContext* context, int error_number) {
    if (context->err == REDIS_ERR_EOF) return true;
    return context->err == REDIS_ERR_IO && (error_number == ECONNRESET || error_number == EPIPE ||
                                            error_number == ENOTCONN || error_number == ECONNABORTED);
}

// Callers can tell a connection the peer closed (RedisClosedError) from other transport failures,
// such as a read that timed out, which end as a plain RedisError.
[[noreturn]] void throw_transport_error(const redisContext* context, int error_number, const std::string& text) {
    if (closed_by_peer(context, error_number)) throw RedisClosedError(text);
    throw RedisError(text);
}

// Splits milliseconds into whole seconds and the remaining microseconds: 2500 ms gives 2 s and
// 500000 us.
timeval to_timeval(std::chrono::milliseconds timeout) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    return tv;
}

}  // namespace

namespace {

// Texts of a refused address name the setting and never its user or password.
[[noreturn]] void refuse_url(const std::string& what) {
    throw std::invalid_argument("VESK_REDIS_URL: " + what);
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// RFC 3986 2.1: "%" and two hex digits stand for one octet; anything else after "%" is
// no address at all.
std::string percent_decoded(std::string_view text, const char* part) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // A missing digit counts as a bad one, so a text ending in "%4" is refused rather than
        // read past its end.
        const int high = i + 1 < text.size() ? hex_value(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? hex_value(text[i + 2]) : -1;
        if (high < 0 || low < 0) {
            refuse_url(std::string("the ") + part +
                       " holds a '%' that is not followed by two hex digits; write a '%' itself as %25");
        }
        // "%40" gives 4 * 16 + 0 = 64, the "@". The two digits are skipped here and the "%" by the
        // loop's own step.
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

int whole_number(std::string_view digits, long most, const char* what) {
    // At most nine digits, so std::stol cannot overflow even a 32-bit long; checking for digits
    // alone also refuses the signs and blanks that std::stol would accept.
    if (digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos) {
        refuse_url(std::string("the Redis URL has a bad ") + what);
    }
    const long value = std::stol(std::string(digits));
    if (value > most) refuse_url(std::string("the Redis URL has a bad ") + what);
    return static_cast<int>(value);
}

}  // namespace

// RFC 3986 3.2: the authority runs from "//" to the first "/", "?" or "#"; its userinfo
// ends at the last "@" in it (a password may hold a raw "@", never a raw "/", "?" or "#"),
// and both user and password are percent-decoded.
RedisUrl RedisUrl::parse(const std::string& url) {
    const std::string_view scheme = "redis://";
    if (url.rfind(scheme, 0) != 0) refuse_url("the Redis URL must start with redis://");
    RedisUrl parsed;
    const std::string_view rest = std::string_view(url).substr(scheme.size());
    const std::size_t authority_end = std::min(rest.find_first_of("/?#"), rest.size());
    std::string_view authority = rest.substr(0, authority_end);
    const std::string_view after = rest.substr(authority_end);
    if (!after.empty() && after.front() != '/') refuse_url("the Redis URL may hold no query or fragment");
    if (!after.empty()) {
        const std::string_view path = after.substr(1);
        if (path.find_first_of("?#") != std::string_view::npos) {
            refuse_url("the Redis URL may hold no query or fragment");
        }
        if (!path.empty()) parsed.database = whole_number(path, 1'000'000, "database number");
    }
    // With the last "@" as the border, "u:p@1@h" splits into the userinfo "u:p@1" and the host
    // "h".
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        const std::string_view userinfo = authority.substr(0, at);
        authority = authority.substr(at + 1);
        // Split at the first colon, before decoding: a password may hold raw colons, while a colon
        // in the user name must be written %3A.
        if (const auto colon = userinfo.find(':'); colon != std::string_view::npos) {
            parsed.username = percent_decoded(userinfo.substr(0, colon), "user name");
            parsed.password = percent_decoded(userinfo.substr(colon + 1), "password");
        } else {
            // redis://secret@host: a lone userinfo is the password (Redis before ACLs had no users).
            parsed.password = percent_decoded(userinfo, "password");
        }
    }
    std::string_view host = authority;
    std::string_view port;
    // An IPv6 address holds colons itself, so its brackets mark where it ends. In "[::1]:6380"
    // `close` is 4, the port starts at 6 and the host is the three characters from 1.
    if (!host.empty() && host.front() == '[') {
        const auto close = host.find(']');
        if (close == std::string_view::npos) refuse_url("the Redis URL has an IPv6 host without its ']'");
        if (close + 1 < host.size()) {
            if (host[close + 1] != ':') refuse_url("the Redis URL has a bad port");
            port = host.substr(close + 2);
        }
        host = host.substr(1, close - 1);
    } else if (const auto colon = host.rfind(':'); colon != std::string_view::npos) {
        port = host.substr(colon + 1);
        host = host.substr(0, colon);
    }
    // An empty port, as in "h:", keeps the default like a missing one; a written 0 is refused.
    if (!port.empty()) {
        parsed.port = whole_number(port, 65535, "port");
        if (parsed.port == 0) refuse_url("the Redis URL has a bad port");
    }
    if (!host.empty()) parsed.host = percent_decoded(host, "host");
    return parsed;
}

RedisConnection::RedisConnection(const RedisUrl& url, std::chrono::milliseconds timeout) : timeout_(timeout) {
    errno = 0;  // what is left after a failed connect tells a process out of descriptors
    context_ = redisConnectWithTimeout(url.host.c_str(), url.port, to_timeval(timeout));
    // Taken at once, since building the message or freeing the context may change errno before it
    // is examined.
    const int connect_errno = errno;
    if (context_ == nullptr || context_->err) {
        const std::string reason = context_ ? context_->errstr : "out of memory";
        if (context_) redisFree(context_);
        context_ = nullptr;
        if (threading::is_descriptor_limit(connect_errno)) {
            throw RedisAtDescriptorLimit("Cannot connect to Redis at " + url.host + ":" + std::to_string(url.port) +
                                         ": " + reason);
        }
        throw RedisError("Cannot connect to Redis at " + url.host + ":" + std::to_string(url.port) + ": " + reason);
    }
    // The timeout given to connect covers connecting; this one bounds the later reads and writes
    // on the socket.
    set_timeout(timeout);
    // Credentials go before SELECT, because a server that demands them refuses other commands
    // until then. Without a user name the one-argument form of AUTH is sent.
    if (!url.password.empty()) {
        std::vector<std::string> auth{"AUTH"};
        if (!url.username.empty()) auth.push_back(url.username);
        auth.push_back(url.password);
        const auto reply = command(auth);
        if (reply.is_error()) throw RedisError("Redis refused the credentials: " + reply.str);
    }
    if (url.database != 0) {
        const auto reply = command({"SELECT", std::to_string(url.database)});
        if (reply.is_error()) throw RedisError("Redis refused database " + std::to_string(url.database) + ": " + reply.str);
    }
}

RedisConnection::~RedisConnection() {
    if (context_) redisFree(context_);
}

void RedisConnection::set_timeout(std::chrono::milliseconds timeout) {
    timeout_ = timeout;
    if (context_) redisSetTimeout(context_, to_timeval(timeout));
}

// Queues a command in hiredis's output buffer without sending it. The pointers in `words` refer to
// argv's strings and need to last just for the call, as hiredis copies the bytes; explicit lengths
// let an argument hold zero bytes.
void RedisConnection::append(const std::vector<std::string>& argv) {
    std::vector<const char*> words;
    std::vector<size_t> lengths;
    words.reserve(argv.size());
    lengths.reserve(argv.size());
    for (const auto& word : argv) {
        words.push_back(word.data());
        lengths.push_back(word.size());
    }
    if (redisAppendCommandArgv(context_, static_cast<int>(argv.size()), words.data(), lengths.data()) != REDIS_OK) {
        const int error_number = errno;
        broken_ = true;
        throw_transport_error(context_, error_number, std::string("Redis command failed: ") + context_->errstr);
    }
}

RedisReply RedisConnection::read_reply() {
    void* raw = nullptr;
    int status = REDIS_OK;
    int error_number = 0;
    {
        // Marks the thread as blocked just for the wait; the reply is copied after the region
        // ends. redisGetReply first sends whatever append has queued, unless a reply is already
        // buffered.
        const threading::BlockingRegion waiting;
        status = redisGetReply(context_, &raw);
        error_number = errno;  // before anything else may set it
    }
    if (status != REDIS_OK || raw == nullptr) {
        // After a failed read a late reply could still arrive and be taken for the next command's
        // answer, so the connection must not be used again; release drops it by this flag.
        broken_ = true;
        throw_transport_error(context_, error_number, std::string("Redis connection failed: ") +
                                            (context_->errstr[0] ? context_->errstr : "no reply"));
    }
    std::unique_ptr<redisReply, ReplyDeleter> owned(static_cast<redisReply*>(raw));
    return copy_reply(owned.get());
}

bool RedisConnection::closed_while_idle() const {
    if (context_ == nullptr || broken_) return true;
    // A zero timeout makes poll return at once. Its -1 on failure is also not 0, so a descriptor
    // that cannot be polled counts as closed.
    pollfd watched{context_->fd, POLLIN, 0};
    // Readable while idle is end of file or bytes nobody asked for: either way unusable.
    return ::poll(&watched, 1, 0) != 0;
}

// An error answered by the server is returned as an Error reply for the caller to check;
// exceptions stand for a failed or broken connection.
RedisReply RedisConnection::command(const std::vector<std::string>& argv) {
    if (broken_) throw RedisError("Redis connection is broken");
    append(argv);
    return read_reply();
}

// Queues all commands before the first read, so they travel together. Exactly one reply is read
// for each, keeping the stream in step; a transport failure midway throws and the replies read so
// far are lost.
std::vector<RedisReply> RedisConnection::pipeline(const std::vector<std::vector<std::string>>& commands) {
    if (broken_) throw RedisError("Redis connection is broken");
    for (const auto& argv : commands) append(argv);
    std::vector<RedisReply> replies;
    replies.reserve(commands.size());
    for (size_t i = 0; i < commands.size(); ++i) replies.push_back(read_reply());
    return replies;
}

// A size of 0 becomes 1, as otherwise no place could ever be free and acquire would wait forever.
RedisPool::RedisPool(Token, RedisUrl url, std::size_t size, std::chrono::milliseconds timeout)
    : url_(std::move(url)), size_(size == 0 ? 1 : size), timeout_(timeout) {}

// A malformed address throws here, before any connection is tried. The pool must live in a
// shared_ptr, since leases are made with shared_from_this().
std::shared_ptr<RedisPool> RedisPool::create(const std::string& url, std::size_t size, std::chrono::milliseconds timeout) {
    return std::make_shared<RedisPool>(Token{}, RedisUrl::parse(url), size, timeout);
}

RedisPool::Lease RedisPool::acquire() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // Waits until a connection is idle or a place is free; if none is idle after this, open_ <
        // size_ must hold and a new one may be opened.
        available_.wait(lock, [this] { return !idle_.empty() || open_ < size_; });
        if (idle_.empty()) break;
        auto connection = std::move(idle_.back());
        idle_.pop_back();
        if (connection->closed_while_idle()) {
            // After a restart every idle connection is closed: each is dropped here rather
            // than failing the command sent on it.
            --open_;
            // Closing the socket happens outside the lock so other threads are not held up; the
            // loop then checks everything again, as the pool may have changed meanwhile.
            lock.unlock();
            connection.reset();
            lock.lock();
            continue;
        }
        Lease lease(shared_from_this(), std::move(connection));
        lease.reused_ = true;
        return lease;
    }
    // The place is taken before the lock is released, so threads connecting at the same time
    // cannot together exceed size_.
    ++open_;
    lock.unlock();
    return open_new();
}

// Gives a newly opened connection even while others are idle, for a caller that must not get a
// reused one.
RedisPool::Lease RedisPool::acquire_fresh() {
    std::unique_ptr<RedisConnection> surplus;
    {
        std::unique_lock lock(mutex_);
        available_.wait(lock, [this] { return !idle_.empty() || open_ < size_; });
        // The wait has ended, so a full pool has an idle connection to take. With size_ 4 and
        // open_ 4, one idle connection is given up and open_ stays 4; with open_ 3 it becomes 4.
        if (open_ >= size_) {
            surplus = std::move(idle_.back());
            idle_.pop_back();
        } else {
            ++open_;
        }
    }
    surplus.reset();  // its place in the pool goes to the new connection
    return open_new();
}

// The caller has counted the connection in open_ already.
RedisPool::Lease RedisPool::open_new() {
    try {
        return Lease(shared_from_this(), std::make_unique<RedisConnection>(url_, timeout_));
    } catch (...) {
        // Gives the counted place back and wakes a waiter; otherwise every failed connect would
        // shrink the pool until acquire blocked for good.
        std::lock_guard relock(mutex_);
        --open_;
        available_.notify_one();
        throw;
    }
}

void RedisPool::release(std::unique_ptr<RedisConnection> connection) {
    std::lock_guard lock(mutex_);
    if (connection && !connection->broken()) {
        // Whoever held the lease may have changed the timeout, so the pool's own is restored
        // before the next holder gets the connection.
        connection->set_timeout(timeout_);
        idle_.push_back(std::move(connection));
    } else {
        --open_;
    }
    // Either branch makes room for one waiter: an idle connection to take, or a place to open a
    // new one in.
    available_.notify_one();
}

// The lease shares ownership of the pool, so the pool outlives it and can take the connection
// back.
RedisPool::Lease::Lease(std::shared_ptr<RedisPool> pool, std::unique_ptr<RedisConnection> connection)
    : pool_(std::move(pool)), connection_(std::move(connection)) {}

// A lease whose pool_ is null returns nothing, so a place is not given back twice.
RedisPool::Lease::~Lease() {
    if (pool_) pool_->release(std::move(connection_));
}

}  // namespace vesk_core::redis
