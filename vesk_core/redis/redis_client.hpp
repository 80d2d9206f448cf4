#pragma once
// A small RAII layer over hiredis shared by the Redis cache and the Redis task queue:
// one blocking connection, a reply copied out of hiredis' memory, and a bounded pool that
// hands out no connection the server has closed and sends a command again where that is
// harmless.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

struct redisContext;

namespace vesk_core::redis {

// Connection or protocol failure (server down, time-out, broken pipe). The connection
// that raised it must not be reused.
class RedisError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The server closed or reset the connection (a Redis restart does this to every pooled
// connection). A command sent on it may or may not have run.
class RedisClosedError : public RedisError {
public:
    using RedisError::RedisError;
};

// A connection that could not be opened because the process is at its open-file limit:
// the server's passing state, which the cache and the queue answer as such (503 naming the
// limit, with Retry-After), and a worker waits out as any other failed connect.
class RedisAtDescriptorLimit : public RedisError {
public:
    using RedisError::RedisError;
};

// Whether a command may be sent again when its connection was closed under it: reads and
// writes whose second run leaves what the first would have (SET, DEL, a merge) may; a
// queued message or a one-time take may not.
enum class Repeat { Safe, Unsafe };
// Which run of the work this is: the second goes on a fresh connection after the server
// closed the pooled one, so the first may have run unseen.
enum class Attempt { First, Again };

struct RedisReply {
    enum class Type { Nil, String, Integer, Array, Status, Error };
    Type type = Type::Nil;
    std::string str;  // String, Status and Error replies
    long long integer = 0;
    std::vector<RedisReply> elements;

    bool is_nil() const { return type == Type::Nil; }
    bool is_error() const { return type == Type::Error; }
};

struct RedisUrl {
    std::string host = "127.0.0.1";
    int port = 6379;
    std::string username;
    std::string password;
    int database = 0;

    // redis://[[user]:password@]host[:port][/db] (RFC 3986 and the Redis URI scheme): user
    // and password percent-decoded, so a password holding "/", "?", "#" or "%" is written
    // with %2F, %3F, %23, %25. Throws std::invalid_argument naming VESK_REDIS_URL, never the
    // password, for a malformed escape, port or database.
    static RedisUrl parse(const std::string& url);
};

class RedisConnection {
public:
    RedisConnection(const RedisUrl& url, std::chrono::milliseconds timeout);
    ~RedisConnection();
    RedisConnection(const RedisConnection&) = delete;
    RedisConnection& operator=(const RedisConnection&) = delete;

    // Runs one command given as its words (binary safe). Error replies come back as
    // replies; transport failures throw RedisError and mark the connection broken.
    RedisReply command(const std::vector<std::string>& argv);
    // Sends several commands at once and reads their replies in order.
    std::vector<RedisReply> pipeline(const std::vector<std::vector<std::string>>& commands);
    // A blocking command (XREADGROUP BLOCK, BLPOP) may wait longer than the normal
    // time-out; this changes the socket time-out for the next commands.
    void set_timeout(std::chrono::milliseconds timeout);

    bool broken() const noexcept { return broken_; }
    // Whether the server closed this idle connection (or sent on it unasked) since its
    // last reply: one poll(2) that does not wait.
    bool closed_while_idle() const;

private:
    void append(const std::vector<std::string>& argv);
    RedisReply read_reply();

    redisContext* context_ = nullptr;
    std::chrono::milliseconds timeout_;
    bool broken_ = false;
};

// Connections are made on demand up to `size`; a broken one is dropped, never reused.
class RedisPool : public std::enable_shared_from_this<RedisPool> {
public:
    class Lease {
    public:
        Lease(std::shared_ptr<RedisPool> pool, std::unique_ptr<RedisConnection> connection);
        ~Lease();
        Lease(Lease&&) noexcept = default;
        Lease& operator=(Lease&&) = delete;
        RedisConnection* operator->() const { return connection_.get(); }
        RedisConnection& operator*() const { return *connection_; }
        // Whether the connection served earlier leases (so the server may have closed it).
        bool reused() const noexcept { return reused_; }

    private:
        friend class RedisPool;
        std::shared_ptr<RedisPool> pool_;
        std::unique_ptr<RedisConnection> connection_;
        bool reused_ = false;
    };

    static std::shared_ptr<RedisPool> create(const std::string& url, std::size_t size = 16,
                                             std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // An idle connection the server has not closed, else a new one.
    Lease acquire();
    // Always a new connection (an idle one is closed to make room when the pool is full).
    Lease acquire_fresh();

    // Runs `work(connection, attempt)` on a pooled connection. When the server had closed
    // that connection (RedisClosedError on a reused one) and `repeat` is Safe, runs it once
    // more on a fresh connection with Attempt::Again; any other failure is thrown.
    template <class Work>
    auto run(Repeat repeat, Work&& work) -> decltype(work(std::declval<RedisConnection&>(), Attempt::First)) {
        {
            auto lease = acquire();
            const bool reused = lease.reused();
            try {
                return work(*lease, Attempt::First);
            } catch (const RedisClosedError&) {
                if (!reused || repeat == Repeat::Unsafe) throw;
            }
        }  // the closed connection goes back first, so a pool of one has room
        auto lease = acquire_fresh();
        return work(*lease, Attempt::Again);
    }
    const RedisUrl& url() const noexcept { return url_; }
    std::chrono::milliseconds timeout() const noexcept { return timeout_; }

    // Built through create(): leases keep the pool alive through shared_from_this.
    struct Token {};
    RedisPool(Token, RedisUrl url, std::size_t size, std::chrono::milliseconds timeout);

private:
    void release(std::unique_ptr<RedisConnection> connection);
    Lease open_new();

    RedisUrl url_;
    std::size_t size_;
    std::chrono::milliseconds timeout_;
    std::mutex mutex_;
    std::condition_variable available_;
    std::vector<std::unique_ptr<RedisConnection>> idle_;
    std::size_t open_ = 0;
};

}  // namespace vesk_core::redis
