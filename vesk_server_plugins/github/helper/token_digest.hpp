#pragma once
// The token digest of the cache keys, for the operations: defined with the transport
// (http/token_digest), which the tasks and queries below the operations include.
#include "vesk_server_plugins/github/http/token_digest.hpp"

namespace vesk_server_plugins::github::helper {

using http::token_digest;

}  // namespace vesk_server_plugins::github::helper
