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
//
// run_for() is the same once-only renewal for an account whose renewed token lives
// elsewhere than in its record (Google keeps it in the cache): the caller names the
// account's locks and says how to tell, as things stand now, that no renewal is needed.
// Every plug-in that renews tokens goes through this one class, so the locks of an
// account are the same whichever road (request, removal, worker) takes them.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "vesk_core/host_fwd.hpp"
#include "vesk_core/store/third_party_integration_auth.hpp"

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

    // Holding the locks named `account`, runs `renew` unless `settled` (asked once each
    // lock is held, and between tries for the shared one) says another request has
    // renewed meanwhile. `what` names the account in the 503 of a lock held too long.
    // Errors of `settled` and `renew` pass out unchanged, and both locks are released.
    void run_for(const std::string& account, const std::string& what, const std::function<bool()>& settled,
                 const std::function<void()>& renew) const;
    // Holding the locks named `account`, runs `change`, whatever is in flight finished.
    void exclusive_for(const std::string& account, const std::string& what, const std::function<void()>& change) const;

    // The name of a record's locks.
    static std::string lock_name(const Record& seen);
    // The process's own locks (for tests: no entry is left behind).
    const std::shared_ptr<IntegrationRefreshLocks>& process_locks() const noexcept { return locks_; }

private:
    Record current(const Record& seen) const;
    // Takes the shared lock, retrying every kPollInterval. Between tries `settled` (when
    // given) may end the wait: false is returned then, and the lock is not held.
    bool take_shared_lock(const std::string& key, const std::string& what, const std::function<bool()>& settled) const;

    std::shared_ptr<IntegrationRefreshLocks> locks_;
    std::shared_ptr<vesk_core::cache::CacheService> cache_;
    std::shared_ptr<vesk_core::store::ThirdPartyIntegrationService> store_;
};

}  // namespace vesk_server_plugins::common
