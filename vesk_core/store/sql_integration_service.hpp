#pragma once
// The integration store on the SQL database, with auth_string sealed at rest.
#include <memory>

#include "vesk_core/crypto/secret_box.hpp"
#include "vesk_core/store/database.hpp"
#include "vesk_core/store/third_party_integration_service.hpp"

namespace vesk_core::store {

// What a sealed credential is bound to: its own row, so a value copied into another row
// does not open there.
std::string credential_place(const std::string& integration_id);

class SqlIntegrationService : public ThirdPartyIntegrationService {
public:
    SqlIntegrationService(std::shared_ptr<Database> database, std::shared_ptr<const crypto::SecretBox> secret_box);

    VESK_INTEGRATION_STORE_OVERRIDES;

private:
    std::shared_ptr<Database> database_;
    std::shared_ptr<const crypto::SecretBox> secret_box_;
};

}  // namespace vesk_core::store
