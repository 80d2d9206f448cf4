#include "vesk_core/store/cached_integration_service.hpp"

#include <utility>

namespace vesk_core::store {
namespace {

// Ids are UUIDs and connector names plain words, so a NUL never occurs inside a part.
std::string owner_key(const std::string& client_id, const std::string& user_id, const std::string& connector) {
    std::string key;
    key.reserve(client_id.size() + user_id.size() + connector.size() + 2);
    key.append(client_id).push_back('\0');
    key.append(user_id).push_back('\0');
    key.append(connector);
    return key;
}

}  // namespace

CachedIntegrationService::CachedIntegrationService(std::shared_ptr<ThirdPartyIntegrationService> store,
                                                   std::chrono::milliseconds time_to_live)
    : store_(std::move(store)), owners_(time_to_live) {}

template <class Change>
auto CachedIntegrationService::changing(const std::string& client_id, const std::string& user_id,
                                        const std::string& connector, Change&& change) {
    const std::string key = owner_key(client_id, user_id, connector);
    struct DropAfter {
        ExpiringCache<OwnerRecords>& owners;
        const std::string& key;
        ~DropAfter() { owners.erase(key); }
    } drop{owners_, key};
    return change();
}

std::optional<ThirdPartyIntegrationAuth> CachedIntegrationService::get_integration(
    const std::string& client_id, const std::string& user_id, const std::string& connector,
    const std::string& user_identifier) const {
    const std::string key = owner_key(client_id, user_id, connector);
    auto kept = owners_.find(key, [&](const OwnerRecords& owner) -> std::optional<ThirdPartyIntegrationAuth> {
        const auto found = owner.by_identifier.find(user_identifier);
        if (found == owner.by_identifier.end()) return std::nullopt;
        return found->second;
    });
    if (kept) return kept;
    const auto ticket = owners_.ticket(key);
    auto record = store_->get_integration(client_id, user_id, connector, user_identifier);
    // Absent records are not kept: one linked by another process must be found at once.
    if (record) {
        owners_.update(key, ticket, [&](OwnerRecords& owner) { owner.by_identifier.insert_or_assign(user_identifier, *record); });
    }
    return record;
}

std::optional<ThirdPartyIntegrationAuth> CachedIntegrationService::get_integration_from_source(
    const std::string& client_id, const std::string& user_id, const std::string& connector,
    const std::string& user_identifier) const {
    auto record = store_->get_integration(client_id, user_id, connector, user_identifier);
    owners_.erase(owner_key(client_id, user_id, connector));
    return record;
}

std::optional<ThirdPartyIntegrationAuth> CachedIntegrationService::get_specific_or_default_integration(
    const std::string& client_id, const std::string& user_id, const std::string& connector,
    const std::optional<std::string>& user_identifier) const {
    if (user_identifier && !user_identifier->empty()) {
        return get_integration(client_id, user_id, connector, *user_identifier);
    }
    const std::string key = owner_key(client_id, user_id, connector);
    if (auto kept = owners_.find(key, [](const OwnerRecords& owner) { return owner.selected; })) return kept;
    const auto ticket = owners_.ticket(key);
    auto record = store_->get_specific_or_default_integration(client_id, user_id, connector, std::nullopt);
    if (record) owners_.update(key, ticket, [&](OwnerRecords& owner) { owner.selected = *record; });
    return record;
}

std::vector<ThirdPartyIntegrationAuth> CachedIntegrationService::get_integrations(const std::string& client_id,
                                                                                  const std::string& user_id,
                                                                                  const std::string& connector) const {
    return store_->get_integrations(client_id, user_id, connector);
}

bool CachedIntegrationService::has_integration(const std::string& client_id, const std::string& user_id,
                                               const std::string& connector) const {
    return store_->has_integration(client_id, user_id, connector);
}

std::vector<ThirdPartyIntegrationAuth> CachedIntegrationService::get_integrations_by_connector(
    const std::string& connector) const {
    return store_->get_integrations_by_connector(connector);
}

ThirdPartyIntegrationAuth CachedIntegrationService::create_integration(const ThirdPartyIntegrationAuth& record) {
    return changing(record.client_id, record.user_id, record.connector,
                    [&] { return store_->create_integration(record); });
}

void CachedIntegrationService::set_selected_integration(const std::string& client_id, const std::string& user_id,
                                                        const std::string& connector,
                                                        const std::string& user_identifier) {
    changing(client_id, user_id, connector,
             [&] { store_->set_selected_integration(client_id, user_id, connector, user_identifier); });
}

ThirdPartyIntegrationAuth CachedIntegrationService::update_integration_auth(const ThirdPartyIntegrationAuth& record,
                                                                            const std::string& auth_string,
                                                                            const std::vector<std::string>& auth_scopes) {
    return changing(record.client_id, record.user_id, record.connector,
                    [&] { return store_->update_integration_auth(record, auth_string, auth_scopes); });
}

void CachedIntegrationService::delete_integration(const std::string& client_id, const std::string& user_id,
                                                  const std::string& connector, const std::string& user_identifier) {
    changing(client_id, user_id, connector,
             [&] { store_->delete_integration(client_id, user_id, connector, user_identifier); });
}

std::size_t CachedIntegrationService::delete_integrations(const std::vector<std::string>& ids) {
    // The owners of bare ids are unknown here; such clean-ups are rare, so all goes.
    struct ClearAfter {
        ExpiringCache<OwnerRecords>& owners;
        ~ClearAfter() { owners.clear(); }
    } clear{owners_};
    return store_->delete_integrations(ids);
}

}  // namespace vesk_core::store
