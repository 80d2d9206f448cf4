#pragma once
// The settings of the X plug-in, read at every use. Each address defaults to X's
// published one (those the twitter-api-v2 client library holds); tests point them at a
// local fake. The client id and secret are used as configured (empty when unset): X
// refuses what it does not know.
#include <string>

#include "vesk_server_plugins/common/settings.hpp"

namespace vesk_server_plugins::twitter::settings {

inline constexpr common::Setting kAuthUrl{"TWITTER_AUTH_URL", "https://x.com/i/oauth2/authorize"};
inline constexpr common::Setting kTokenUrl{"TWITTER_TOKEN_URL", "https://api.x.com/2/oauth2/token"};
inline constexpr common::Setting kRevokeTokenUrl{"TWITTER_REVOKE_TOKEN_URL", "https://api.x.com/2/oauth2/revoke"};
inline constexpr common::Setting kApiUrl{"TWITTER_API_URL", "https://api.x.com/2/"};
inline constexpr common::Setting kClientId{"TWITTER_CLIENT_ID"};
inline constexpr common::Setting kClientSecret{"TWITTER_CLIENT_SECRET"};

// The v2 API root, always ending in "/": endpoints follow it ("users/me").
std::string api_url(const vesk_core::ConfigService* config);

}  // namespace vesk_server_plugins::twitter::settings
