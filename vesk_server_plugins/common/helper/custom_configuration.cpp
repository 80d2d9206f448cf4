#include "vesk_server_plugins/common/helper/custom_configuration.hpp"

#include <exception>

#include "vesk_core/exception.hpp"
#include "vesk_core/store/third_party_integration_auth.hpp"
#include "vesk_core/store/third_party_integration_service.hpp"
#include "vesk_server_plugins/common/helper/uuid_text.hpp"

namespace vesk_server_plugins::common::helper {

vesk_core::Json store_custom_configuration(vesk_core::store::ThirdPartyIntegrationService& integrations,
                                           const CustomConfigurationRecord& record, std::string_view what) {
    try {
        vesk_core::store::ThirdPartyIntegrationAuth stored_form;
        stored_form.client_id = canonical_uuid(record.client_id);
        stored_form.user_id = canonical_uuid(record.user_id);
        stored_form.connector = record.connector;
        stored_form.user_identifier = record.user_identifier;
        stored_form.auth_string = record.auth_string();
        const auto stored = integrations.create_integration(stored_form);
        return vesk_core::Json{{"configuration_id", stored.id}, {"configuration_name", stored.user_identifier}};
    } catch (const vesk_core::ServiceUnavailable&) {
        throw;  // the store's own fault, not the caller's: its 503 reaches the edge as it is
    } catch (const vesk_core::ServerBusy&) {
        throw;  // no descriptor for the store's file now: 503 naming the limit
    } catch (const vesk_core::InternalError&) {
        throw;
    } catch (const std::exception& error) {
        std::throw_with_nested(
            vesk_core::ValueError("Failed to save " + std::string(what) + " configuration: " + error.what()));
    }
}

}  // namespace vesk_server_plugins::common::helper
