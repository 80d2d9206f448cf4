#pragma once
// The settings of the X plug-in, read at every use. Each address defaults to X's
// published one (those the twitter-api-v2 client library holds); tests point them at a
// local fake. The client id and secret are used as configured (empty when unset): X
// refuses what it does not know.
#include <string>

namespace vesk_core {
class ConfigService;
}

namespace vesk_server_plugins::twitter::settings {

inline constexpr const char* kAuthUrlKey = "TWITTER_AUTH_URL";
inline constexpr const char* kTokenUrlKey = "TWITTER_TOKEN_URL";
inline constexpr const char* kRevokeTokenUrlKey = "TWITTER_REVOKE_TOKEN_URL";
inline constexpr const char* kApiUrlKey = "TWITTER_API_URL";
inline constexpr const char* kClientIdKey = "TWITTER_CLIENT_ID";
inline constexpr const char* kClientSecretKey = "TWITTER_CLIENT_SECRET";

inline constexpr const char* kDefaultAuthUrl = "https://x.com/i/oauth2/authorize";
inline constexpr const char* kDefaultTokenUrl = "https://api.x.com/2/oauth2/token";
inline constexpr const char* kDefaultRevokeTokenUrl = "https://api.x.com/2/oauth2/revoke";
inline constexpr const char* kDefaultApiUrl = "https://api.x.com/2/";

std::string auth_url(const vesk_core::ConfigService* config);
std::string token_url(const vesk_core::ConfigService* config);
std::string revoke_token_url(const vesk_core::ConfigService* config);
// The v2 API root, always ending in "/": endpoints follow it ("users/me").
std::string api_url(const vesk_core::ConfigService* config);
std::string client_id(const vesk_core::ConfigService* config);
std::string client_secret(const vesk_core::ConfigService* config);

}  // namespace vesk_server_plugins::twitter::settings
