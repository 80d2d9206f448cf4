#pragma once
// Revocation at GitHub with the OAuth app's credentials (GITHUB_CLIENT_ID and
// GITHUB_CLIENT_SECRET, read at every call; 500 naming the missing key, nothing sent).
//
//   revoke_github_access_token: DELETE /applications/{client_id}/grant, which ends the
//     user's whole authorisation of the app (every token of it);
//   revoke_github_token: DELETE /applications/{client_id}/token, which ends that one
//     token and leaves the grant (and the other tokens of it) alive.
//
// Both send HTTP Basic authentication, "Accept: application/vnd.github+json",
// "X-GitHub-Api-Version: 2022-11-28" and {"access_token": token} as the only place of the
// token, with a 10 s time-out. An error status raises GithubApiError carrying GitHub's
// status (404: GitHub no longer knows the grant or token); no answer raises the HTTP
// client's error.
#include <string>

#include "vesk_core/host_fwd.hpp"
#include "vesk_server_plugins/github/http/addresses_fwd.hpp"

namespace vesk_server_plugins::github::helper {

inline constexpr const char* kClientIdKey = "GITHUB_CLIENT_ID";
inline constexpr const char* kClientSecretKey = "GITHUB_CLIENT_SECRET";

void revoke_github_access_token(const vesk_core::ConfigService& config, const std::string& token,
                                const http::GithubAddresses& addresses);
void revoke_github_token(const vesk_core::ConfigService& config, const std::string& token,
                         const http::GithubAddresses& addresses);

// The configured value of a key the GitHub OAuth app needs; 500 naming it when unset.
std::string required_github_setting(const vesk_core::ConfigService& config, const char* key);

}  // namespace vesk_server_plugins::github::helper
