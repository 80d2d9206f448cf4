#pragma once
// The two roads to GitHub, for the operations: one REST call (send_request_to_github,
// http/rest_call) and one GraphQL query (query_github_gql, gql/query_data, sent by
// http/graphql_call). Both run in the caller's thread on a connection to GitHub that the
// outbound pool keeps alive; nothing else is kept between calls. They are defined with the
// transport so that the queries and tasks below the operations include them there. A
// REST answer is the records' GithubAPIResponse (entities/response).
#include "vesk_server_plugins/github/entities/response.hpp"
#include "vesk_server_plugins/github/gql/query_data.hpp"
#include "vesk_server_plugins/github/http/graphql_call.hpp"
#include "vesk_server_plugins/github/http/rest_call.hpp"

namespace vesk_server_plugins::github::helper {

using http::DEFAULT_ACCEPT;
using http::DEFAULT_API_VERSION;
using http::DEFAULT_GITHUB_BASE_URL;
using http::DEFAULT_REQUEST_TIMEOUT;
using http::GRAPHQL_RETRIES;
using http::GRAPHQL_TIMEOUT;

using http::HttpMethod;
using http::RestOptions;
using http::to_string;

using http::encode_github_query;
using http::parse_link_header_meta;
using http::rest_data_of;
using http::send_github_rest;
using http::send_request_to_github;

using gql::gql_data_of;
using gql::query_github_gql;
using http::send_github_gql;

}  // namespace vesk_server_plugins::github::helper
