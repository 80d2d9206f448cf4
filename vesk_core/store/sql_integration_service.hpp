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

    ThirdPartyIntegrationAuth create_integration(const ThirdPartyIntegrationAuth& record) override;
    std::optional<ThirdPartyIntegrationAuth> get_integration(const std::string& client_id, const std::string& user_id,
                                                             const std::string& connector,
                                                             const std::string& user_identifier) const override;
    std::optional<ThirdPartyIntegrationAuth> get_specific_or_default_integration(
        const std::string& client_id, const std::string& user_id, const std::string& connector,
        const std::optional<std::string>& user_identifier) const override;
    std::vector<ThirdPartyIntegrationAuth> get_integrations(const std::string& client_id, const std::string& user_id,
                                                            const std::string& connector) const override;
    bool has_integration(const std::string& client_id, const std::string& user_id,
                         const std::string& connector) const override;
    void set_selected_integration(const std::string& client_id, const std::string& user_id,
                                  const std::string& connector, const std::string& user_identifier) override;
    ThirdPartyIntegrationAuth update_integration_auth(const ThirdPartyIntegrationAuth& record,
                                                      const std::string& auth_string,
                                                      const std::vector<std::string>& auth_scopes) override;
    void delete_integration(const std::string& client_id, const std::string& user_id, const std::string& connector,
                            const std::string& user_identifier) override;
    std::vector<ThirdPartyIntegrationAuth> get_integrations_by_connector(const std::string& connector) const override;
    std::size_t delete_integrations(const std::vector<std::string>& ids) override;

private:
    std::shared_ptr<Database> database_;
    std::shared_ptr<const crypto::SecretBox> secret_box_;
};

}  // namespace vesk_core::store
