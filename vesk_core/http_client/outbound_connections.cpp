#include "vesk_core/http_client/outbound_connections.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "vesk_core/http_client/curl_request.hpp"
#include "vesk_core/http_client/http_client.hpp"

namespace vesk_core::http_client {

namespace {

std::atomic<std::size_t>& kept_per_host() {
    static std::atomic<std::size_t> limit{kDefaultOutboundConnectionsPerHost};
    return limit;
}

}  // namespace

void keep_outbound_connections_per_host(std::size_t count) noexcept {
    kept_per_host().store(std::max<std::size_t>(count, 1), std::memory_order_relaxed);
}

namespace detail {

struct OutboundConnections::State {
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

    ShareLocks locks;  // outlives the share, which outlives the handles
    std::unique_ptr<CURLSH, CurlShareFree> share{curl_share_init()};
    std::mutex mutex;
    std::vector<IdleHandle> idle;  // the last given back at the end

    // Takes out what was idle too long (the front holds the longest idle), to be closed
    // by the caller outside the lock.
    std::vector<IdleHandle> take_stale(std::chrono::steady_clock::time_point now) {
        std::vector<State::IdleHandle> stale;
        auto end = idle.begin();
        while (end != idle.end() && now - end->since > kIdleConnectionLife) ++end;
        if (end == idle.begin()) return stale;
        stale.assign(std::make_move_iterator(idle.begin()), std::make_move_iterator(end));
        idle.erase(idle.begin(), end);
        return stale;
    }
};

OutboundConnections::OutboundConnections() : state_(std::make_unique<State>()) {
    CURLSH* share = state_->share.get();
    if (share == nullptr) throw HttpClientError("Cannot initialise the HTTP client");
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &State::ShareLocks::lock);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &State::ShareLocks::unlock);
    curl_share_setopt(share, CURLSHOPT_USERDATA, &state_->locks);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
}

OutboundConnections::~OutboundConnections() = default;

OutboundConnections& OutboundConnections::trusting(const std::string& ca_file) {
    ensure_curl_initialised();
    if (ca_file.empty()) {
        static OutboundConnections system_trust;
        return system_trust;
    }
    // Bundles of their own are for tests and benchmarks: a few, looked up under a lock.
    struct OwnTrusts {
        std::mutex mutex;
        std::map<std::string, std::unique_ptr<OutboundConnections>> pools;
    };
    static OwnTrusts own;
    const std::lock_guard lock(own.mutex);
    auto& pool = own.pools[ca_file];
    if (!pool) pool = std::make_unique<OutboundConnections>();
    return *pool;
}

LentHandle OutboundConnections::lend() {
    std::vector<State::IdleHandle> stale;
    EasyHandle handle;
    {
        const std::lock_guard lock(state_->mutex);
        stale = state_->take_stale(std::chrono::steady_clock::now());
        if (!state_->idle.empty()) {
            handle = std::move(state_->idle.back().handle);
            state_->idle.pop_back();
        }
    }
    if (!handle) {
        handle.reset(curl_easy_init());
        if (!handle) throw HttpClientError("Cannot initialise the HTTP client");
        curl_easy_setopt(handle.get(), CURLOPT_SHARE, state_->share.get());
    }
    return LentHandle(*this, std::move(handle));
}

void OutboundConnections::give_back(EasyHandle handle) noexcept {
    const auto now = std::chrono::steady_clock::now();
    std::vector<State::IdleHandle> stale;
    {
        const std::lock_guard lock(state_->mutex);
        stale = state_->take_stale(now);
        if (state_->idle.size() < kept_per_host().load(std::memory_order_relaxed)) {
            state_->idle.push_back({std::move(handle), now});
        }
    }
    // A handle past the bound, and the stale ones, close their connections here.
}

void OutboundConnections::share_with(CURL* handle) const { curl_easy_setopt(handle, CURLOPT_SHARE, state_->share.get()); }

LentHandle::~LentHandle() {
    if (handle_) pool_->give_back(std::move(handle_));
}

}  // namespace detail

}  // namespace vesk_core::http_client
