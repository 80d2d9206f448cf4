#pragma once
// Clients on the SQL store. API keys are 32 random bytes as URL-safe text; the store
// keeps their SHA-256 only and finds a client by that digest. Clients found are kept
// in memory for `cache_time_to_live` (zero: not kept): clients are never changed or
// removed, and every request looks its client up several times.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "vesk_core/authentication/client_aware_service.hpp"
#include "vesk_core/authentication/verify_client_service.hpp"
#include "vesk_core/store/database.hpp"
#include "vesk_core/store/expiring_cache.hpp"

namespace vesk_core::authentication {

class StoreClientService : public ClientAwareService, public VerifyClientService {
public:
    explicit StoreClientService(std::shared_ptr<store::Database> database,
                                std::chrono::milliseconds cache_time_to_live = std::chrono::milliseconds::zero());

    std::optional<ClientModel> get_client_by_api_key(const std::string& api_key) const override;
    std::optional<ClientModel> get_client(const std::string& client_id) const override;
    // ValueError for an empty name.
    CreatedClient create_client(const std::string& name, bool can_get_integrations) override;
    bool is_api_key_valid(const std::string& api_key) const override;

private:
    std::optional<ClientModel> find(const std::string& column, const std::string& value) const;

    std::shared_ptr<store::Database> database_;
    // Keyed by column and value ("api_key_hash" or "id").
    mutable store::ExpiringCache<ClientModel> found_;
};

}  // namespace vesk_core::authentication
