#include "vesk_server_plugins/sql/database/connection_pool.hpp"

#include <algorithm>

#include "vesk_core/memory/memory.hpp"
#include "vesk_core/threading/blocking_region.hpp"
#include "vesk_server_plugins/sql/database/connection_support.hpp"
#include "vesk_server_plugins/sql/database/errors.hpp"

namespace vesk_server_plugins::sql::database {

struct ConnectionPools::Pool {
    struct Idle {
        std::unique_ptr<Connection> connection;
        Clock::time_point since;
    };

    std::mutex mutex;
    std::condition_variable returned;
    std::vector<Idle> idle;  // the most recently returned last
    std::size_t open = 0;
    // Set when the pool left the map: nothing is handed out or kept any more.
    bool closed = false;
};

ConnectionPools::Lease::Lease(std::shared_ptr<Pool> pool, std::unique_ptr<Connection> connection)
    : pool_(std::move(pool)), connection_(std::move(connection)) {}

ConnectionPools::Lease::Lease(Lease&& other) noexcept
    : pool_(std::move(other.pool_)), connection_(std::move(other.connection_)) {}

ConnectionPools::Lease::~Lease() {
    if (!connection_ || !pool_) return;
    std::unique_ptr<Connection> discarded;
    {
        const std::lock_guard lock(pool_->mutex);
        if (pool_->closed || !connection_->usable()) {
            --pool_->open;
            discarded = std::move(connection_);
        } else {
            pool_->idle.push_back({std::move(connection_), Clock::now()});
        }
    }
    pool_->returned.notify_one();
}

ConnectionPools::ConnectionPools(SqlSettings settings, Opener opener)
    : settings_(settings), opener_(std::move(opener)), reaper_([this] { reap(); }) {}

ConnectionPools::~ConnectionPools() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stop_signal_.notify_all();
    reaper_.join();
    std::map<std::string, std::shared_ptr<Pool>> pools;
    {
        const std::lock_guard lock(mutex_);
        pools.swap(pools_);
    }
    for (auto& [url, pool] : pools) {
        std::vector<Pool::Idle> idle;
        const std::lock_guard lock(pool->mutex);
        pool->closed = true;
        pool->open -= pool->idle.size();
        idle.swap(pool->idle);
    }
}

namespace {
constexpr std::size_t kReservedIdle = 1024;
}  // namespace

std::shared_ptr<ConnectionPools::Pool> ConnectionPools::pool_for(const std::string& url) {
    // A URL's pool, made on its first call, outlives that call, however heavy.
    const vesk_core::memory::OutsideHeavyWork kept_with_the_pools;
    const std::lock_guard lock(mutex_);
    auto& pool = pools_[url];
    if (!pool) {
        pool = std::make_shared<Pool>();
        // Room for every connection the pool may open (up to a sane size), so that giving
        // one back does not allocate: the caller may be a heavy call, and what it allocates
        // belongs to the heavy-work arena, which can only be renewed once it is all freed.
        pool->idle.reserve(std::min<std::size_t>(settings_.pool_size, kReservedIdle));
    }
    return pool;
}

ConnectionPools::Lease ConnectionPools::acquire(const std::string& url, const ConnectionTarget& target) {
    const auto deadline = Clock::now() + settings_.connect_timeout;
    std::shared_ptr<Pool> pool = pool_for(url);
    std::vector<std::unique_ptr<Connection>> stale;
    std::unique_lock lock(pool->mutex);
    for (;;) {
        if (pool->closed) {
            lock.unlock();
            pool = pool_for(url);
            lock = std::unique_lock(pool->mutex);
            continue;
        }
        if (!pool->idle.empty()) {
            Pool::Idle item = std::move(pool->idle.back());
            pool->idle.pop_back();
            // The check asks the socket (a system call): not while other callers wait for the lock.
            lock.unlock();
            if (Clock::now() - item.since <= settings_.pool_idle_timeout && item.connection->still_open()) {
                return Lease(std::move(pool), std::move(item.connection));
            }
            stale.push_back(std::move(item.connection));
            lock.lock();
            --pool->open;
            continue;
        }
        if (pool->open < settings_.pool_size) {
            ++pool->open;
            break;
        }
        // A caller waiting for a connection uses no CPU: others run in its place meanwhile.
        const bool timed_out = [&] {
            const vesk_core::threading::BlockingRegion waiting;
            return pool->returned.wait_until(lock, deadline) == std::cv_status::timeout;
        }();
        if (timed_out && pool->idle.empty() && pool->open >= settings_.pool_size) {
            throw PoolBusy("Timed out waiting for a database connection: all " +
                                   std::to_string(settings_.pool_size) +
                                   " connections to this database are busy");
        }
    }
    lock.unlock();
    stale.clear();
    try {
        // The connection outlives the call that opens it, however heavy.
        const vesk_core::memory::OutsideHeavyWork kept_with_the_pool;
        return Lease(pool, opener_(target, settings_));
    } catch (...) {
        {
            const std::lock_guard relock(pool->mutex);
            --pool->open;
        }
        pool->returned.notify_one();
        throw;
    }
}

std::shared_ptr<const ConnectionPools::ResolvedUrl> ConnectionPools::resolved(
    const std::string& given, const std::function<ResolvedUrl(const std::string&)>& resolve) {
    {
        const std::lock_guard lock(resolved_mutex_);
        if (const auto it = resolved_.find(given); it != resolved_.end()) return it->second;
    }
    // Resolved outside the lock: two first callers may both resolve, to the same result.
    auto made = std::make_shared<const ResolvedUrl>(resolve(given));
    const std::lock_guard lock(resolved_mutex_);
    if (resolved_.size() >= kMaxResolvedUrls) resolved_.clear();
    resolved_.insert_or_assign(given, made);
    return made;
}

void ConnectionPools::close(const std::string& url) {
    {
        const std::lock_guard lock(resolved_mutex_);
        std::erase_if(resolved_, [&url](const auto& entry) { return entry.second->url == url; });
    }
    std::shared_ptr<Pool> pool;
    {
        const std::lock_guard lock(mutex_);
        const auto it = pools_.find(url);
        if (it == pools_.end()) return;
        pool = std::move(it->second);
        pools_.erase(it);
    }
    std::vector<Pool::Idle> idle;
    {
        const std::lock_guard lock(pool->mutex);
        pool->closed = true;
        pool->open -= pool->idle.size();
        idle.swap(pool->idle);
    }
    pool->returned.notify_all();
}

ConnectionPools::Counts ConnectionPools::counts() const {
    Counts counts;
    const std::lock_guard lock(mutex_);
    counts.pools = pools_.size();
    for (const auto& [url, pool] : pools_) {
        const std::lock_guard pool_lock(pool->mutex);
        counts.open += pool->open;
        counts.idle += pool->idle.size();
    }
    return counts;
}

void ConnectionPools::reap() {
    const auto interval = std::clamp<std::chrono::milliseconds>(settings_.pool_idle_timeout / 4,
                                                                std::chrono::milliseconds(100), std::chrono::seconds(5));
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        stop_signal_.wait_for(lock, interval);
        if (stopping_) break;
        std::vector<std::unique_ptr<Connection>> expired;
        const auto now = Clock::now();
        for (auto it = pools_.begin(); it != pools_.end();) {
            const std::shared_ptr<Pool> pool = it->second;  // outlives its map entry below
            bool empty;
            {
                const std::lock_guard pool_lock(pool->mutex);
                auto keep = std::stable_partition(pool->idle.begin(), pool->idle.end(), [&](const Pool::Idle& item) {
                    return now - item.since <= settings_.pool_idle_timeout;
                });
                for (auto expired_it = keep; expired_it != pool->idle.end(); ++expired_it) {
                    expired.push_back(std::move(expired_it->connection));
                }
                pool->open -= static_cast<std::size_t>(pool->idle.end() - keep);
                pool->idle.erase(keep, pool->idle.end());
                empty = pool->open == 0;
                if (empty) pool->closed = true;
            }
            it = empty ? pools_.erase(it) : std::next(it);
        }
        // Closing talks to the servers: not while callers wait for the lock. What the
        // connections held is freed on this thread, which allocates little: its heap cache
        // goes back at once rather than keep their slabs in use.
        lock.unlock();
        if (!expired.empty()) {
            expired.clear();
            vesk_core::memory::hand_back_heap_cache();
        }
        lock.lock();
    }
}

}  // namespace vesk_server_plugins::sql::database
