#pragma once
// The settings of the ketari plug-in, read at every use. The service has no public
// address to default to, so a missing KETARI_BASE_URL or KETARI_AUTHORIZATION_URL is a
// 503 naming the setting; the client id and secret are used as configured (empty when
// unset), and the service refuses what it does not know.
#include <string>

namespace vesk_core {
class ConfigService;
}

namespace vesk_server_plugins::ketari::settings {

inline constexpr const char* kAuthorizationUrlKey = "KETARI_AUTHORIZATION_URL";
inline constexpr const char* kBaseUrlKey = "KETARI_BASE_URL";
inline constexpr const char* kApiVersionKey = "KETARI_API_VERSION";
inline constexpr const char* kClientIdKey = "KETARI_CLIENT_ID";
inline constexpr const char* kClientSecretKey = "KETARI_CLIENT_SECRET";
inline constexpr const char* kDefaultApiVersion = "v1";

// The authorization page, before "?" (its path is "/oauth2/authorize").
std::string authorization_url(const vesk_core::ConfigService* config);
// Scheme and host of the API, no trailing slash: the token endpoint is this followed by
// "/oauth/token", the API this, "/", the API version and the endpoint.
std::string base_url(const vesk_core::ConfigService* config);
std::string api_version(const vesk_core::ConfigService* config);
std::string client_id(const vesk_core::ConfigService* config);
std::string client_secret(const vesk_core::ConfigService* config);

}  // namespace vesk_server_plugins::ketari::settings
