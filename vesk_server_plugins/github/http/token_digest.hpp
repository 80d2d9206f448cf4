#pragma once
// The credential part of every GitHub cache key: the lowercase hex SHA-512 of the
// outgoing token, so entries written with one user's token never answer another's and
// the token itself never reaches the cache.
#include <string>

#include "vesk_server_plugins/auth/scheme_fwd.hpp"

namespace vesk_server_plugins::github::http {

std::string token_digest(const std::string& token);
std::string token_digest(const auth::AuthenticationScheme& auth_scheme);

}  // namespace vesk_server_plugins::github::http
