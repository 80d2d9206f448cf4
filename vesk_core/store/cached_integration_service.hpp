#pragma once
// The integration store with its lookups kept in memory: every plug-in request finds
// the caller's record, while records change seldom (linking, selecting, refreshing,
// removing).
//
// What one user has of one connector is kept together and dropped together on every
// change made through this service, so this process reads its own writes at once. A
// change made by another process sharing the database is seen within the time to live.
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "vesk_core/store/expiring_cache.hpp"
#include "vesk_core/store/third_party_integration_service.hpp"

namespace vesk_core::store {

class CachedIntegrationService : public ThirdPartyIntegrationService {
public:
    CachedIntegrationService(std::shared_ptr<ThirdPartyIntegrationService> store,
                             std::chrono::milliseconds time_to_live);

    VESK_INTEGRATION_STORE_OVERRIDES;
    // Straight from the database, and the copies of that owner are dropped: what this
    // read finds is newer than them.
    std::optional<ThirdPartyIntegrationAuth> get_integration_from_source(const std::string& client_id,
                                                                         const std::string& user_id,
                                                                         const std::string& connector,
                                                                         const std::string& user_identifier) const override;

private:
    // One user's records of one connector, as far as they were looked up.
    struct OwnerRecords {
        std::optional<ThirdPartyIntegrationAuth> selected;
        std::map<std::string, ThirdPartyIntegrationAuth> by_identifier;
    };

    // Runs `change` and drops the owner's entry even when it fails halfway.
    template <class Change>
    auto changing(const std::string& client_id, const std::string& user_id, const std::string& connector,
                  Change&& change);

    std::shared_ptr<ThirdPartyIntegrationService> store_;
    mutable ExpiringCache<OwnerRecords> owners_;
};

}  // namespace vesk_core::store
