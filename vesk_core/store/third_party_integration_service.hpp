#pragma once
// The store of integrations: one record per (client, user, connector, user identifier).
//
// Selection: of one user's records of one connector, at most one is selected. The
// first record created is selected; set_selected_integration moves the mark; deleting
// the selected record selects the most recently updated one left. A lookup without an
// identifier returns the selected record.
//
// Errors: a credential that cannot be decrypted (wrong VESK_SECRET_KEY, damaged row)
// raises VeskException 500 naming the record id; a store that cannot be reached raises
// ServiceUnavailable 503 "Store unavailable".
#include <optional>
#include <string>
#include <vector>

#include "vesk_core/store/third_party_integration_auth.hpp"

namespace vesk_core::store {

class ThirdPartyIntegrationService {
public:
    virtual ~ThirdPartyIntegrationService() = default;

    // Stores a new record (id, selected and times are set by the store; the fields of
    // `record` that name them are ignored) and returns it. Raises
    // UserAlreadyExistsException when that account is already linked.
    virtual ThirdPartyIntegrationAuth create_integration(const ThirdPartyIntegrationAuth& record) = 0;

    virtual std::optional<ThirdPartyIntegrationAuth> get_integration(const std::string& client_id,
                                                                     const std::string& user_id,
                                                                     const std::string& connector,
                                                                     const std::string& user_identifier) const = 0;

    // The record as the database holds it now, past any copy kept in memory: what a
    // token refresh reads under its lock, since another process may have just renewed
    // the tokens. The store without such copies answers as get_integration does.
    virtual std::optional<ThirdPartyIntegrationAuth> get_integration_from_source(
        const std::string& client_id, const std::string& user_id, const std::string& connector,
        const std::string& user_identifier) const {
        return get_integration(client_id, user_id, connector, user_identifier);
    }

    // With an identifier (non-empty), that record; without one, the selected record.
    virtual std::optional<ThirdPartyIntegrationAuth> get_specific_or_default_integration(
        const std::string& client_id, const std::string& user_id, const std::string& connector,
        const std::optional<std::string>& user_identifier) const = 0;

    // The user's records of the connector, oldest first.
    virtual std::vector<ThirdPartyIntegrationAuth> get_integrations(const std::string& client_id,
                                                                    const std::string& user_id,
                                                                    const std::string& connector) const = 0;

    virtual bool has_integration(const std::string& client_id, const std::string& user_id,
                                 const std::string& connector) const = 0;

    // Makes that record the selected one; NotFoundException when there is none.
    virtual void set_selected_integration(const std::string& client_id, const std::string& user_id,
                                          const std::string& connector, const std::string& user_identifier) = 0;

    // Replaces the credential and scopes of the stored record `record.id` and returns the
    // record as stored; NotFoundException when it no longer exists.
    virtual ThirdPartyIntegrationAuth update_integration_auth(const ThirdPartyIntegrationAuth& record,
                                                              const std::string& auth_string,
                                                              const std::vector<std::string>& auth_scopes) = 0;

    // Removes that record; NotFoundException when there is none.
    virtual void delete_integration(const std::string& client_id, const std::string& user_id,
                                    const std::string& connector, const std::string& user_identifier) = 0;

    // Every record of the connector, whatever its client and user, oldest first.
    virtual std::vector<ThirdPartyIntegrationAuth> get_integrations_by_connector(const std::string& connector) const = 0;

    // Removes the records with these ids in one transaction; returns how many existed.
    virtual std::size_t delete_integrations(const std::vector<std::string>& ids) = 0;
};

}  // namespace vesk_core::store

// The operations every store implements, declared once for the stores (the one that
// keeps copies in memory declares get_integration_from_source besides).
#define VESK_INTEGRATION_STORE_OVERRIDES                                                                         \
    ::vesk_core::store::ThirdPartyIntegrationAuth create_integration(                                            \
        const ::vesk_core::store::ThirdPartyIntegrationAuth& record) override;                                   \
    std::optional<::vesk_core::store::ThirdPartyIntegrationAuth> get_integration(                                \
        const std::string& client_id, const std::string& user_id, const std::string& connector,                  \
        const std::string& user_identifier) const override;                                                      \
    std::optional<::vesk_core::store::ThirdPartyIntegrationAuth> get_specific_or_default_integration(            \
        const std::string& client_id, const std::string& user_id, const std::string& connector,                  \
        const std::optional<std::string>& user_identifier) const override;                                       \
    std::vector<::vesk_core::store::ThirdPartyIntegrationAuth> get_integrations(                                 \
        const std::string& client_id, const std::string& user_id, const std::string& connector) const override;  \
    bool has_integration(const std::string& client_id, const std::string& user_id, const std::string& connector) \
        const override;                                                                                          \
    void set_selected_integration(const std::string& client_id, const std::string& user_id,                      \
                                  const std::string& connector, const std::string& user_identifier) override;    \
    ::vesk_core::store::ThirdPartyIntegrationAuth update_integration_auth(                                       \
        const ::vesk_core::store::ThirdPartyIntegrationAuth& record, const std::string& auth_string,             \
        const std::vector<std::string>& auth_scopes) override;                                                   \
    void delete_integration(const std::string& client_id, const std::string& user_id, const std::string& connector, \
                            const std::string& user_identifier) override;                                        \
    std::vector<::vesk_core::store::ThirdPartyIntegrationAuth> get_integrations_by_connector(                    \
        const std::string& connector) const override;                                                            \
    std::size_t delete_integrations(const std::vector<std::string>& ids) override
