#pragma once
// Storing the record of a custom configuration (an API key, a database URL): the last
// step of initialize_custom_configuration in the plug-ins that link accounts that way.
#include <functional>
#include <string>
#include <string_view>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/host_fwd.hpp"

namespace vesk_server_plugins::common::helper {

// What the OAuth2 hooks of a plug-in linked only by custom configuration throw, as
// vesk_core::NotImplementedError.
inline constexpr const char* OAUTH2_AUTHORIZATION_REFUSAL =
    "OAuth2 authorization not supported by this plugin. Provide a custom configuration instead.";
inline constexpr const char* OAUTH2_CALLBACK_REFUSAL =
    "OAuth2 authorization not supported by this plugin. Use success_custom_configuration instead.";

// What a custom configuration stores: the caller, the connector, the account's
// identifier and its credential (no scopes). The credential is built inside the guarded
// step, so a failure to build it reads as a failed save.
struct CustomConfigurationRecord {
    const std::string& client_id;
    const std::string& user_id;
    const std::string& connector;
    const std::string& user_identifier;
    std::function<std::string()> auth_string;
};

// Creates the record (client and user ids in canonical UUID form) and answers
// {"configuration_id", "configuration_name"} of what was stored. The store's own faults
// (ServiceUnavailable, InternalError) pass as they are; any other failure is ValueError
// "Failed to save <what> configuration: <error>" with the failure nested.
vesk_core::Json store_custom_configuration(vesk_core::store::ThirdPartyIntegrationService& integrations,
                                           const CustomConfigurationRecord& record, std::string_view what);

}  // namespace vesk_server_plugins::common::helper
