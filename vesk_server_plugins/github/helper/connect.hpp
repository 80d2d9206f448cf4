#pragma once
// The two roads to GitHub: one REST call (send_request_to_github) and one GraphQL
// query (query_github_gql). Both run in the caller's thread and reuse the thread's
// kept-alive connection to GitHub; nothing else is kept between calls.
//
// REST: headers "Accept" and "X-GitHub-Api-Version", then the credential's headers over
// them; the address is the API root, "/" and the path without its leading slashes; the
// query is encoded in the given order by encode_github_query; a non-empty body goes as
// JSON. Time-out: 5 s to connect, 5 s more for the answer. An error status becomes
// GithubApiError (GitHub's status for 4xx, else 502, with GitHub's message); 204 gives
// null data; a body that is not JSON is a 502 GithubApiError. No retry.
//
// GraphQL: a POST of {"query", "variables"} to the GraphQL endpoint with
// "Content-Type: application/json", the credential's headers and the caller's extra
// headers, each replacing an earlier one of the same name. No schema is fetched. 15 s
// time-out; up to 3 retries, only when no connection could be opened or GitHub answers
// 502, 503 or 504. Errors in the result raise GraphQLError (400, with the details).
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/github/entities/response.hpp"
#include "vesk_server_plugins/github/http/addresses.hpp"

namespace vesk_server_plugins::auth {
class AuthenticationScheme;
}

namespace vesk_core::http_client {
struct HttpResponse;
}

namespace vesk_server_plugins::github::helper {

inline constexpr const char* DEFAULT_GITHUB_BASE_URL = "https://api.github.com";
inline constexpr const char* DEFAULT_API_VERSION = "2022-11-28";
inline constexpr std::int64_t DEFAULT_REQUEST_TIMEOUT = 5;
inline constexpr const char* DEFAULT_ACCEPT = "application/vnd.github+json";
inline constexpr std::int64_t GRAPHQL_TIMEOUT = 15;
inline constexpr int GRAPHQL_RETRIES = 3;

enum class HttpMethod { GET, POST, PUT, PATCH, DELETE };
std::string_view to_string(HttpMethod method) noexcept;

struct RestOptions {
    HttpMethod method = HttpMethod::GET;
    std::string api_version = DEFAULT_API_VERSION;
    std::string accept = DEFAULT_ACCEPT;
};

// `params`: a JSON object of texts and integers (std::invalid_argument for anything
// else, before anything is sent); `body`: null or an empty object for none.
entities::GithubAPIResponse send_request_to_github(const auth::AuthenticationScheme& authentication_scheme,
                                                   std::string_view path, const vesk_core::Json& params,
                                                   const vesk_core::Json& body,
                                                   const http::GithubAddresses& addresses,
                                                   const RestOptions& options = {});
// Its two halves, for a reader that tries GitHub's text before it is read as a tree: the
// answer (an error status is GithubApiError; its "Link" header read by
// parse_link_header_meta), and the data of that answer.
vesk_core::http_client::HttpResponse send_github_rest(const auth::AuthenticationScheme& authentication_scheme,
                                                      std::string_view path, const vesk_core::Json& params,
                                                      const vesk_core::Json& body,
                                                      const http::GithubAddresses& addresses,
                                                      const RestOptions& options = {});
vesk_core::Json rest_data_of(const vesk_core::http_client::HttpResponse& response);

// The data of the result; `variables` null or an object; `headers` extra headers.
// send_github_gql and gql_data_of are its two halves, for a reader that tries GitHub's
// text before it is read as a tree: the answer with a 2xx status (an error status is
// GithubApiError), and the data of that answer.
vesk_core::http_client::HttpResponse send_github_gql(const auth::AuthenticationScheme& auth_scheme, const std::string& query,
                                          const vesk_core::Json& variables, const http::GithubAddresses& addresses,
                                          const std::map<std::string, std::string>& headers = {});
vesk_core::Json gql_data_of(const vesk_core::http_client::HttpResponse& response);
vesk_core::Json query_github_gql(const auth::AuthenticationScheme& auth_scheme, const std::string& query,
                                 const vesk_core::Json& variables, const http::GithubAddresses& addresses,
                                 const std::map<std::string, std::string>& headers = {});

// The query text of `params` in their order. Letters, digits, "_", ".", "-", "~" and
// ":" stay (search qualifiers stay readable), a space is "+", every other byte is
// %XX: "/" is %2F and "+" is %2B, so GitHub reads a plus sign and not a blank.
std::string encode_github_query(const vesk_core::Json& params);

// The page number of each relation of a "Link" header; reading stops at the first
// element that is not "<address>; rel=\"name\"" and keeps what came before.
std::map<std::string, std::int64_t> parse_link_header_meta(const std::optional<std::string>& link_header);

}  // namespace vesk_server_plugins::github::helper
