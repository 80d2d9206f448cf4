#pragma once
// What a log line may say about an outside service's failure: the road, the status and,
// for an OAuth error, its `error` code when it is one of RFC 6749's registered words,
// then the provider's `error_description` once every secret the call knows is taken out
// of it. Never the answer's body: a provider that echoes what it was sent would put the
// call's secrets there, and a refused answer may carry tokens.
#include <optional>
#include <string>
#include <string_view>

#include "vesk_core/redaction/known_secrets.hpp"

namespace vesk_core::redaction {

// The token endpoint's codes (RFC 6749 5.2) or the authorization endpoint's (4.1.2.1).
enum class OAuthEndpoint { kToken, kAuthorization };

bool is_registered_oauth_error(std::string_view code, OAuthEndpoint endpoint) noexcept;

// "error=invalid_grant", or "an error code that is not one of OAuth's registered codes":
// any other text is the provider's, and may be anything.
std::string oauth_error_text(std::string_view code, OAuthEndpoint endpoint);

struct OutsideFailure {
    std::string_view road;  // "Google's token endpoint"
    long status = 0;
    // An OAuth error answer's members, when it has them.
    std::optional<std::string_view> oauth_error;
    std::string_view error_description;
    OAuthEndpoint endpoint = OAuthEndpoint::kToken;
};

// "<road> answered <status>[ with <oauth_error_text>][: <error_description>]". The
// description has `secrets` taken out first, then its control characters made blanks and
// its length cut, and `secrets` taken out once more.
std::string outside_failure_text(const OutsideFailure& failure, const KnownSecrets& secrets);

}  // namespace vesk_core::redaction
