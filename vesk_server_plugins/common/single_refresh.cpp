#include "vesk_server_plugins/common/single_refresh.hpp"

#include <thread>

#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_core/log/log.hpp"
#include "vesk_core/store/third_party_integration_service.hpp"
#include "vesk_server_plugins/common/exception.hpp"
#include "vesk_server_plugins/common/refresh_lock.hpp"
#include "vesk_core/threading/blocking_region.hpp"

namespace vesk_server_plugins::common {
namespace {

// Releases the shared lock; a cache that fails here leaves it to expire.
class SharedLockRelease {
public:
    SharedLockRelease(const vesk_core::cache::CacheService& cache, std::string key)
        : cache_(cache), key_(std::move(key)) {}
    ~SharedLockRelease() {
        try {
            cache_.delete_key(key_);
        } catch (const std::exception& error) {
            vesk_core::log::get("refresh")->warn("The refresh lock {} could not be released: {}", key_, error.what());
        }
    }
    SharedLockRelease(const SharedLockRelease&) = delete;
    SharedLockRelease& operator=(const SharedLockRelease&) = delete;

private:
    const vesk_core::cache::CacheService& cache_;
    std::string key_;
};

}  // namespace

SingleRefresh::SingleRefresh(std::shared_ptr<IntegrationRefreshLocks> locks,
                             std::shared_ptr<vesk_core::cache::CacheService> cache,
                             std::shared_ptr<vesk_core::store::ThirdPartyIntegrationService> store)
    : locks_(locks ? std::move(locks) : std::make_shared<IntegrationRefreshLocks>()),
      cache_(std::move(cache)),
      store_(std::move(store)) {}

SingleRefresh::Record SingleRefresh::current(const Record& seen) const {
    auto record = store_->get_integration_from_source(seen.client_id, seen.user_id, seen.connector, seen.user_identifier);
    if (!record) throw IntegrationDoesNotExistException(seen.connector, seen.user_identifier);
    return *record;
}

std::string SingleRefresh::lock_name(const Record& seen) { return seen.connector + "-refresh-lock-" + seen.id; }

namespace {

std::string what_of(const SingleRefresh::Record& seen) {
    return "the " + seen.connector + " integration " + seen.user_identifier;
}

}  // namespace

bool SingleRefresh::take_shared_lock(const std::string& key, const std::string& what,
                                     const std::function<bool()>& settled) const {
    const auto deadline = std::chrono::steady_clock::now() + 2 * kLockLifetime;
    while (!cache_->set_if_absent(key, "1", kLockLifetime)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            throw vesk_core::VeskException("Another refresh of " + what + " is still in flight; try again shortly.",
                                           503);
        }
        {
            const vesk_core::threading::BlockingRegion waiting;
            std::this_thread::sleep_for(kPollInterval);
        }
        if (settled && settled()) return false;
    }
    return true;
}

void SingleRefresh::run_for(const std::string& account, const std::string& what, const std::function<bool()>& settled,
                            const std::function<void()>& renew) const {
    const auto guard = locks_->lock(account);
    if (settled()) return;
    if (!cache_) return renew();
    const std::string key = vesk_core::cache::CacheService::build_key(account);
    // Another process's renewal may land while we wait for its lock.
    if (!take_shared_lock(key, what, settled)) return;
    const SharedLockRelease release(*cache_, key);
    // The holder before us may have finished between our look and our lock.
    if (settled()) return;
    renew();
}

void SingleRefresh::exclusive_for(const std::string& account, const std::string& what,
                                  const std::function<void()>& change) const {
    const auto guard = locks_->lock(account);
    if (!cache_) return change();
    const std::string key = vesk_core::cache::CacheService::build_key(account);
    take_shared_lock(key, what, nullptr);
    const SharedLockRelease release(*cache_, key);
    change();
}

SingleRefresh::Record SingleRefresh::run(const Record& seen, const NeedsRefresh& needs_refresh,
                                         const Refresh& refresh) const {
    Record record;
    run_for(
        lock_name(seen), what_of(seen),
        [&] {
            record = current(seen);
            return !needs_refresh(record);
        },
        [&] { record = refresh(record); });
    return record;
}

void SingleRefresh::exclusive(const Record& seen, const std::function<void(const Record&)>& change) const {
    exclusive_for(lock_name(seen), what_of(seen), [&] { change(current(seen)); });
}

}  // namespace vesk_server_plugins::common
