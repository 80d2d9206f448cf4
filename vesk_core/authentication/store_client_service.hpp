#pragma once
// Clients on the SQL store. API keys are 32 random bytes as URL-safe text; the store
// keeps their SHA-256 only and finds a client by that digest.
#include <memory>

#include "vesk_core/authentication/client_aware_service.hpp"
#include "vesk_core/authentication/verify_client_service.hpp"
#include "vesk_core/store/database.hpp"

namespace vesk_core::authentication {

class StoreClientService : public ClientAwareService, public VerifyClientService {
public:
    explicit StoreClientService(std::shared_ptr<store::Database> database);

    std::optional<ClientModel> get_client_by_api_key(const std::string& api_key) const override;
    std::optional<ClientModel> get_client(const std::string& client_id) const override;
    // ValueError for an empty name.
    CreatedClient create_client(const std::string& name, bool can_get_integrations) override;
    bool is_api_key_valid(const std::string& api_key) const override;

private:
    std::shared_ptr<store::Database> database_;
};

}  // namespace vesk_core::authentication
