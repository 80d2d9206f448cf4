#include "vesk_core/http_client/outbound_connections.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "vesk_core/http_client/curl_request.hpp"
#include "vesk_core/http_client/http_client.hpp"
#include "vesk_core/memory/memory.hpp"

namespace vesk_core::http_client {

void use_outbound_options(const OutboundOptions& options) { detail::OutboundConnections::use_everywhere(options); }

namespace detail {

struct PoolState {
    struct CurlShareFree {
        void operator()(CURLSH* share) const { curl_share_cleanup(share); }
    };

    // libcurl's locks for what the share holds: one mutex per kind of data, as it asks.
    class ShareLocks {
    public:
        static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
            static_cast<ShareLocks*>(user)->locks_[index(data)].lock();
        }
        static void unlock(CURL*, curl_lock_data data, void* user) { static_cast<ShareLocks*>(user)->locks_[index(data)].unlock(); }

    private:
        static std::size_t index(curl_lock_data data) {
            const auto at = static_cast<std::size_t>(data);
            return at < kKinds ? at : kKinds - 1;
        }
        static constexpr std::size_t kKinds = CURL_LOCK_DATA_LAST + 1;
        std::array<std::mutex, kKinds> locks_;
    };

    struct IdleHandle {
        EasyHandle handle;
        std::chrono::steady_clock::time_point since;
    };

    explicit PoolState(const OutboundOptions& options) { use(options); }

    // Read by every call without the lock; changed only by use().
    std::atomic<std::size_t> kept{1};
    std::atomic<std::chrono::milliseconds::rep> life_ms{0};
    std::chrono::milliseconds idle_life() const noexcept {
        return std::chrono::milliseconds(life_ms.load(std::memory_order_relaxed));
    }
    void use(const OutboundOptions& options) noexcept {
        kept.store(options.idle_handles_kept(), std::memory_order_relaxed);
        life_ms.store(std::max<std::chrono::milliseconds::rep>(options.idle_life.count(), 1), std::memory_order_relaxed);
    }
    ShareLocks locks;  // outlives the share, which outlives the handles
    std::unique_ptr<CURLSH, CurlShareFree> share{curl_share_init()};
    std::mutex mutex;
    std::vector<IdleHandle> idle;  // the last given back at the end
    // Closes idle handles once their life is over, also when no call comes: after a burst
    // the pool would otherwise keep every connection it holds, with its buffers and TLS
    // state, until the next call. Started with the first idle handle.
    std::condition_variable wake_closer;
    bool stopping = false;
    std::thread closer;

    ~PoolState() {
        {
            const std::lock_guard lock(mutex);
            stopping = true;
        }
        wake_closer.notify_all();
        if (closer.joinable()) closer.join();
    }

    // The handle given back last, or a new one on the pool's share.
    EasyHandle take_handle();
    // Keeps the handle for the next call, or closes it past the bound.
    void give_back(EasyHandle handle) noexcept;

    void close_stale_until_stopped() {
        std::unique_lock lock(mutex);
        while (!stopping) {
            // Not woken by the calls that give handles back (that would cost the ordinary
            // call a wake-up): an empty pool is looked at again a life later, which is never
            // later than a handle given back meanwhile is due.
            const auto life = idle_life();
            const auto due = idle.empty() ? std::chrono::steady_clock::now() + life : idle.front().since + life;
            if (wake_closer.wait_until(lock, due) == std::cv_status::no_timeout) continue;
            std::vector<IdleHandle> stale = take_stale(std::chrono::steady_clock::now());
            lock.unlock();
            if (!stale.empty()) {
                stale.clear();  // closes their connections outside the lock
                // What they held is freed on this thread, which allocates little: its heap
                // cache goes back at once rather than keep their slabs in use.
                memory::hand_back_heap_cache();
            }
            lock.lock();
        }
    }

    // Takes out what was idle too long (the front holds the longest idle), to be closed
    // by the caller outside the lock.
    std::vector<IdleHandle> take_stale(std::chrono::steady_clock::time_point now) {
        std::vector<IdleHandle> stale;
        const auto life = idle_life();
        auto end = idle.begin();
        while (end != idle.end() && now - end->since >= life) ++end;
        if (end == idle.begin()) return stale;
        stale.assign(std::make_move_iterator(idle.begin()), std::make_move_iterator(end));
        idle.erase(idle.begin(), end);
        return stale;
    }
};

OutboundConnections::OutboundConnections(const OutboundOptions& options)
    : state_(std::make_shared<PoolState>(options)) {
    CURLSH* share = state_->share.get();
    if (share == nullptr) throw HttpClientError("Cannot initialise the HTTP client");
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &PoolState::ShareLocks::lock);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &PoolState::ShareLocks::unlock);
    curl_share_setopt(share, CURLSHOPT_USERDATA, &state_->locks);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
}

OutboundConnections::~OutboundConnections() = default;

namespace {

// The pools trusting() makes, and the options they keep to: the system's trust, made
// first and found without a lock by every ordinary call, and bundles of their own, which
// are for tests and benchmarks: a few, looked up under a lock.
struct Pools {
    OutboundConnections system_trust;
    std::mutex mutex;
    OutboundOptions options;
    std::map<std::string, std::unique_ptr<OutboundConnections>> own;

    static Pools& instance() {
        static Pools pools;
        return pools;
    }
};

}  // namespace

OutboundConnections& OutboundConnections::trusting(const std::string& ca_file) {
    // The pools, made on their first call, live as long as the process.
    const memory::OutsideHeavyWork kept_for_the_process;
    ensure_curl_initialised();
    Pools& pools = Pools::instance();
    if (ca_file.empty()) return pools.system_trust;
    const std::lock_guard lock(pools.mutex);
    auto& pool = pools.own[ca_file];
    if (!pool) pool = std::make_unique<OutboundConnections>(pools.options);
    return *pool;
}

void OutboundConnections::use_everywhere(const OutboundOptions& options) {
    ensure_curl_initialised();
    Pools& pools = Pools::instance();
    const std::lock_guard lock(pools.mutex);
    pools.options = options;
    pools.system_trust.use(options);
    for (auto& [ca_file, pool] : pools.own) pool->use(options);
}

void OutboundConnections::use(const OutboundOptions& options) noexcept { state_->use(options); }

std::chrono::milliseconds OutboundConnections::idle_life() const noexcept { return state_->idle_life(); }

void OutboundConnections::close_idle() noexcept {
    std::vector<PoolState::IdleHandle> closing;
    {
        const std::lock_guard lock(state_->mutex);
        closing.swap(state_->idle);
    }
    // Their connections close here, outside the lock.
}

LentHandle OutboundConnections::lend() { return LentHandle(state_, state_->take_handle()); }

std::size_t OutboundConnections::idle_handles() const {
    const std::lock_guard lock(state_->mutex);
    return state_->idle.size();
}

std::shared_ptr<const void> OutboundConnections::share_with(CURL* handle) const {
    curl_easy_setopt(handle, CURLOPT_SHARE, state_->share.get());
    return state_;
}

LentHandle::~LentHandle() {
    if (handle_) pool_->give_back(std::move(handle_));
}

EasyHandle PoolState::take_handle() {
    std::vector<IdleHandle> stale;
    EasyHandle handle;
    {
        const std::lock_guard lock(mutex);
        stale = take_stale(std::chrono::steady_clock::now());
        if (!idle.empty()) {
            handle = std::move(idle.back().handle);
            idle.pop_back();
        }
    }
    if (!handle) {
        handle.reset(curl_easy_init());
        if (!handle) throw HttpClientError("Cannot initialise the HTTP client");
        curl_easy_setopt(handle.get(), CURLOPT_SHARE, share.get());
    }
    return handle;
}

void PoolState::give_back(EasyHandle handle) noexcept {
    const auto now = std::chrono::steady_clock::now();
    std::vector<IdleHandle> stale;
    {
        const std::lock_guard lock(mutex);
        stale = take_stale(now);
        if (idle.size() < kept.load(std::memory_order_relaxed)) {
            if (idle.size() == idle.capacity()) {
                // The list outlives the call that gives a handle back, however heavy.
                const memory::OutsideHeavyWork kept_for_the_pool;
                idle.reserve(std::max<std::size_t>(8, idle.capacity() * 2));
            }
            idle.push_back({std::move(handle), now});
            if (!closer.joinable()) {
                const memory::OutsideHeavyWork kept_for_the_thread;
                try {
                    closer = std::thread([this] { close_stale_until_stopped(); });
                } catch (const std::system_error&) {
                    // No thread to spare: stale handles still close with the next call.
                }
            }
        }
    }
    // A handle past the bound, and the stale ones, close their connections here.
}

}  // namespace detail

}  // namespace vesk_core::http_client
