/*
 * Both overloads end in one hash: the scheme's takes its text from get_token(), so equal tokens
 * give equal digests either way.
 */
#include "vesk_server_plugins/github/http/token_digest.hpp"

#include "vesk_core/crypto/hash.hpp"
#include "vesk_server_plugins/auth/scheme.hpp"

namespace vesk_server_plugins::github::http {

std::string token_digest(const std::string& token) { return vesk_core::crypto::sha512_hex(token); }

std::string token_digest(const auth::AuthenticationScheme& auth_scheme) { return token_digest(auth_scheme.get_token()); }

}  // namespace vesk_server_plugins::github::http
