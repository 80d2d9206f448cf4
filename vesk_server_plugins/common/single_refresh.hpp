#pragma once
// One refresh per expired token, for providers that rotate refresh tokens (each refresh
// spends the stored refresh token; a second refresh with it is refused, and the account
// it belonged to is lost when the refused one wins the write).
//
// A request that finds its record's token in need of renewal calls run(): it waits for
// the record's lock in this process (IntegrationRefreshLocks), then for a short lock in
// the shared cache (store-if-absent under "<connector>-refresh-lock-<record id>", living
// kLockLifetime, longer than a refresh's 10 s time-out, so a process that died holding
// it blocks the others for no longer than that). Holding both, it reads the record from
// the store itself, past the in-memory copies of recent lookups, and refreshes only when
// that record still needs it; otherwise the refresh another request made meanwhile, here
// or in another process, is used as stored. Requests that waited get the refreshed
// record without a refresh of their own.
//
// exclusive() holds the same two locks around another change of the record that must not
// meet a refresh halfway, such as its removal: a refresh in flight finishes first (and the
// change sees the tokens it stored), and a refresh that comes later finds the record as
// the change left it.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "vesk_core/store/third_party_integration_auth.hpp"

namespace vesk_core {
namespace cache {
class CacheService;
}
namespace store {
class ThirdPartyIntegrationService;
}
}  // namespace vesk_core

namespace vesk_server_plugins::common {

class IntegrationRefreshLocks;

class SingleRefresh {
public:
    using Record = vesk_core::store::ThirdPartyIntegrationAuth;
    // Whether the record as stored now still needs a refresh.
    using NeedsRefresh = std::function<bool(const Record&)>;
    // Refreshes and stores; returns the record as stored afterwards.
    using Refresh = std::function<Record(const Record&)>;

    static constexpr std::chrono::seconds kLockLifetime{15};
    // How often a request waiting for another process's refresh looks again.
    static constexpr std::chrono::milliseconds kPollInterval{25};

    // `cache` may be null (no other process to agree with).
    SingleRefresh(std::shared_ptr<IntegrationRefreshLocks> locks, std::shared_ptr<vesk_core::cache::CacheService> cache,
                  std::shared_ptr<vesk_core::store::ThirdPartyIntegrationService> store);

    // The record once it needs no refresh: refreshed here, or by whoever held the locks
    // before. IntegrationDoesNotExistException when the record was removed meanwhile;
    // VeskException 503 when the shared lock stays held beyond twice its lifetime. The
    // refresh's own errors pass out unchanged, and both locks are released.
    Record run(const Record& seen, const NeedsRefresh& needs_refresh, const Refresh& refresh) const;

    // Runs `change` with the record as stored now, holding both locks. The same errors as
    // run(); those of `change` pass out unchanged, and both locks are released.
    void exclusive(const Record& seen, const std::function<void(const Record&)>& change) const;

private:
    Record current(const Record& seen) const;
    std::string shared_lock_key(const Record& seen) const;
    // Takes the shared lock, retrying every kPollInterval. Between tries `settled` (when
    // given) may end the wait: false is returned then, and the lock is not held.
    bool take_shared_lock(const std::string& key, const Record& seen, const std::function<bool()>& settled) const;

    std::shared_ptr<IntegrationRefreshLocks> locks_;
    std::shared_ptr<vesk_core::cache::CacheService> cache_;
    std::shared_ptr<vesk_core::store::ThirdPartyIntegrationService> store_;
};

}  // namespace vesk_server_plugins::common
