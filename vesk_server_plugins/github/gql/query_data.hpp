#pragma once
// The data of one GraphQL query to GitHub (http/graphql_call sends it): errors in the
// result raise GraphQLError (400, with the details); a result that is no object is 502.
// gql_data_of is the reading half, for a reader that tries GitHub's text before it is
// read as a tree.
#include <map>
#include <string>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/host_fwd.hpp"
#include "vesk_server_plugins/auth/scheme_fwd.hpp"
#include "vesk_server_plugins/github/http/addresses.hpp"

namespace vesk_server_plugins::github::gql {

vesk_core::Json gql_data_of(const vesk_core::http_client::HttpResponse& response);
// `variables` null or an object; `headers` extra headers.
vesk_core::Json query_github_gql(const auth::AuthenticationScheme& auth_scheme, const std::string& query,
                                 const vesk_core::Json& variables, const http::GithubAddresses& addresses,
                                 const std::map<std::string, std::string>& headers = {});

}  // namespace vesk_server_plugins::github::gql
