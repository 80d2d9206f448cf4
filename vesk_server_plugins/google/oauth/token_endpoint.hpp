#pragma once
// Google's OAuth 2.0 endpoints: the consent address, the token endpoint's grants
// (authorization code, refresh token, service-account JWT bearer) and revocation.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vesk_server_plugins::google::oauth {

inline constexpr std::chrono::seconds kTokenRequestTimeout{30};

// An authorization-code request (RFC 6749 4.1.1) to Google's consent page.
struct AuthorizationRequest {
    std::string client_id;
    std::string redirect_uri;
    std::vector<std::string> scopes;
    std::string state;
    // Google's additions (access_type, include_granted_scopes, prompt), in order.
    std::vector<std::pair<std::string, std::string>> extra;
};

std::string authorization_url(const std::string& auth_uri, const AuthorizationRequest& request);

// What the token endpoint grants.
struct TokenGrant {
    std::string access_token;
    std::optional<std::string> refresh_token;
    // When the access token expires, in microseconds since the epoch (UTC), from
    // "expires_in"; none when Google gave no lifetime.
    std::optional<std::int64_t> expiry_us;
    // The granted scopes ("scope", split at spaces); empty when not sent.
    std::vector<std::string> scopes;
};

struct ClientSecrets {
    std::string client_id;
    std::string client_secret;
};

// Each grant raises GoogleAuthError when Google refuses it or answers something that
// is not a token, and the HTTP client's HttpClientError when no answer arrives.
TokenGrant exchange_authorization_code(const std::string& token_uri, const ClientSecrets& client,
                                       const std::string& code, const std::string& redirect_uri);
TokenGrant refresh_access_token(const std::string& token_uri, const ClientSecrets& client,
                                const std::string& refresh_token);
TokenGrant jwt_bearer_grant(const std::string& token_uri, const std::string& assertion);

// POSTs the token to the revocation endpoint as the query parameter "token", with the
// form content type and no body, and returns Google's status (200 when revoked).
// Raises HttpClientError when no answer arrives.
long revoke_token(const std::string& revoke_uri, const std::string& token);

// Microseconds since the epoch, now.
std::int64_t now_unix_us();

}  // namespace vesk_server_plugins::google::oauth
