#pragma once
// What a token endpoint's renewal answer holds, as the plug-ins that renew tokens read it.
//
// An answer whose access token is absent, null or empty is no renewal: storing it would
// leave the account without a token to call with until its recorded expiry, though its
// refresh token may still be good. Such an answer is never stored; only a rotated refresh
// token in it is kept (the one sent is spent), and the call that met it fails.
#include <optional>
#include <string>

#include "vesk_core/helpers/json_types.hpp"

namespace vesk_server_plugins::common {

// `member` of `answer` when it is a text that is not empty; nullopt otherwise.
std::optional<std::string> usable_token(const vesk_core::Json& answer, const char* member);

}  // namespace vesk_server_plugins::common
