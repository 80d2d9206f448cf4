#pragma once
// One GraphQL request to GitHub, in the caller's thread on a connection the outbound pool
// keeps alive: a POST of {"query", "variables"} to the GraphQL endpoint with
// "Content-Type: application/json", the credential's headers and the caller's extra
// headers, each replacing an earlier one of the same name. No schema is fetched. 15 s
// time-out; up to 3 retries, only when no connection could be opened or, for a query (a
// mutation is sent once), when GitHub answers 502, 503 or 504; a query is also sent again
// once on a new connection when a kept one closed before answering. Which is which is
// graphql_operation_kind's. Reading the result (its errors, its data) is gql/query_data's.
#include <cstdint>
#include <map>
#include <string>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/host_fwd.hpp"
#include "vesk_server_plugins/auth/scheme_fwd.hpp"
#include "vesk_server_plugins/github/http/addresses.hpp"

namespace vesk_server_plugins::github::http {

inline constexpr std::int64_t GRAPHQL_TIMEOUT = 15;
inline constexpr int GRAPHQL_RETRIES = 3;

// The answer with a 2xx status (an error status is GithubApiError); `variables` null or
// an object; `headers` extra headers.
vesk_core::http_client::HttpResponse send_github_gql(const auth::AuthenticationScheme& auth_scheme,
                                                     const std::string& query, const vesk_core::Json& variables,
                                                     const GithubAddresses& addresses,
                                                     const std::map<std::string, std::string>& headers = {});

}  // namespace vesk_server_plugins::github::http
