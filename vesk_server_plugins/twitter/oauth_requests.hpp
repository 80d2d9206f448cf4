#pragma once
// The two requests of the X plug-in to X's OAuth 2.0 endpoints, as a confidential
// client: HTTP Basic with TWITTER_CLIENT_ID and TWITTER_CLIENT_SECRET (never in the
// body), a form body, 10 s, no retry.
#include <string>
#include <utility>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/host_fwd.hpp"

namespace vesk_server_plugins::twitter::oauth {

enum class TokenGrant { kCodeExchange, kRefresh };

// POST TWITTER_TOKEN_URL with `fields`; X's decoded answer. Any status but 200 is
// UnauthorizedException: for a code exchange "Failed to exchange code for token: " and
// X's body (as redaction::relayed_outside_text hides and cuts it), for a refresh "The access
// token refresh failed at X's token endpoint (status N)." without X's body. No answer or one that is
// not a JSON object is VeskException 502.
vesk_core::Json token_request(const vesk_core::ConfigService& config,
                              const std::vector<std::pair<std::string, std::string>>& fields,
                              TokenGrant grant = TokenGrant::kCodeExchange);

// POST TWITTER_REVOKE_TOKEN_URL with token and token_type_hint (RFC 7009); X's status.
// No answer is VeskException 502.
long revoke_token(const vesk_core::ConfigService& config, const std::string& token, const std::string& token_type_hint);

}  // namespace vesk_server_plugins::twitter::oauth
