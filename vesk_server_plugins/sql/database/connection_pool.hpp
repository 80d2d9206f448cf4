#pragma once
// Open database connections kept for reuse, one bounded pool per database URL.
//
// A pool holds at most `pool_size` connections to one URL (credentials included, so a
// connection only ever serves the login it was opened with). A caller takes an idle
// connection, or opens a new one while the pool has room, or waits up to the connect
// time-out for one to come back. A connection comes back only when it is still usable;
// one that failed is closed. Idle connections are closed after the idle time-out by a
// reaper thread, and one whose socket shows the server closed it is never handed out.
// close(url) ends a pool: its idle connections close at once, the busy ones when they
// come back.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "vesk_server_plugins/sql/database/connection.hpp"

namespace vesk_server_plugins::sql::database {

class ConnectionPools {
    struct Pool;

public:
    using Opener = std::function<std::unique_ptr<Connection>(const ConnectionTarget&, const SqlSettings&)>;

    explicit ConnectionPools(SqlSettings settings, Opener opener = &open_connection);
    ~ConnectionPools();
    ConnectionPools(const ConnectionPools&) = delete;
    ConnectionPools& operator=(const ConnectionPools&) = delete;

    // A connection lent to one caller; it goes back to its pool when the lease ends.
    class Lease {
    public:
        Lease(Lease&& other) noexcept;
        Lease& operator=(Lease&&) = delete;
        ~Lease();
        Connection& operator*() const { return *connection_; }
        Connection* operator->() const { return connection_.get(); }

    private:
        friend class ConnectionPools;
        Lease(std::shared_ptr<Pool> pool, std::unique_ptr<Connection> connection);
        std::shared_ptr<Pool> pool_;
        std::unique_ptr<Connection> connection_;
    };

    // Throws what opening throws, or PoolBusy when every connection of the pool stayed
    // busy for the connect time-out.
    Lease acquire(const std::string& url, const ConnectionTarget& target);

    // What a URL as a caller gives it resolves to: the URL the pools are keyed by and its
    // parsed target. `resolve` runs once per URL (a throw keeps nothing) and its result is
    // kept for the next queries with the same text, so a stored integration's URL is not
    // encoded and parsed again on every call; at most kMaxResolvedUrls are kept, all
    // forgotten when one more comes, and close(url) forgets those that resolve to `url`.
    struct ResolvedUrl {
        std::string url;
        ConnectionTarget target;
    };
    static constexpr std::size_t kMaxResolvedUrls = 256;
    std::shared_ptr<const ResolvedUrl> resolved(const std::string& given,
                                                const std::function<ResolvedUrl(const std::string&)>& resolve);

    void close(const std::string& url);

    struct Counts {
        std::size_t pools = 0;
        std::size_t open = 0;  // idle, busy and being opened
        std::size_t idle = 0;
    };
    Counts counts() const;

    const SqlSettings& settings() const noexcept { return settings_; }

private:
    std::shared_ptr<Pool> pool_for(const std::string& url);
    void reap();

    SqlSettings settings_;
    Opener opener_;
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<Pool>> pools_;
    std::mutex resolved_mutex_;
    std::unordered_map<std::string, std::shared_ptr<const ResolvedUrl>> resolved_;
    std::condition_variable stop_signal_;
    bool stopping_ = false;
    std::thread reaper_;
};

}  // namespace vesk_server_plugins::sql::database
