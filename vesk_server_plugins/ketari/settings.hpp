#pragma once
// The settings of the ketari plug-in, read at every use. The service has no public
// address to default to, so a missing KETARI_BASE_URL or KETARI_AUTHORIZATION_URL is a
// 503 naming the setting; the client id and secret are used as configured (empty when
// unset), and the service refuses what it does not know.
#include <string>

#include "vesk_server_plugins/common/settings.hpp"

namespace vesk_server_plugins::ketari::settings {

// The authorization page, before "?" (its path is "/oauth2/authorize").
inline constexpr common::Setting kAuthorizationUrl{"KETARI_AUTHORIZATION_URL"};
// Scheme and host of the API, no trailing slash: the token endpoint is this followed by
// "/oauth/token", the API this, "/", the API version and the endpoint.
inline constexpr common::Setting kBaseUrl{"KETARI_BASE_URL"};
inline constexpr common::Setting kApiVersion{"KETARI_API_VERSION", "v1", false};
inline constexpr common::Setting kClientId{"KETARI_CLIENT_ID"};
inline constexpr common::Setting kClientSecret{"KETARI_CLIENT_SECRET"};

// The value of an address setting without a default; 503 naming it when unset or empty.
std::string required_address(const vesk_core::ConfigService* config, const common::Setting& setting);

}  // namespace vesk_server_plugins::ketari::settings
