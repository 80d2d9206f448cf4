#pragma once
// One call to GitHub's REST API, in the caller's thread on a connection the outbound pool
// keeps alive; nothing else is kept between calls.
//
// Headers "Accept" and "X-GitHub-Api-Version", then the credential's headers over them;
// the address is the API root, "/" and the path without its leading slashes; the query
// is encoded in the given order by encode_github_query; a non-empty body goes as JSON.
// Time-out: 5 s to connect, 5 s more for the answer. An error status becomes
// GithubApiError (GitHub's status for 4xx, else 502, with GitHub's message); a body that
// is not JSON, or none (answer_data.hpp), is a 502 GithubApiError, unless the call says
// that it may answer none: then an answer without content gives null data. No retry.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/host_fwd.hpp"
#include "vesk_server_plugins/auth/scheme_fwd.hpp"
#include "vesk_server_plugins/github/http/addresses.hpp"
#include "vesk_server_plugins/github/http/answer_data.hpp"
#include "vesk_server_plugins/github/http/api_response.hpp"

namespace vesk_server_plugins::github::http {

inline constexpr const char* DEFAULT_GITHUB_BASE_URL = "https://api.github.com";
inline constexpr const char* DEFAULT_API_VERSION = "2022-11-28";
inline constexpr std::int64_t DEFAULT_REQUEST_TIMEOUT = 5;
inline constexpr const char* DEFAULT_ACCEPT = "application/vnd.github+json";

enum class HttpMethod { GET, POST, PUT, PATCH, DELETE };
std::string_view to_string(HttpMethod method) noexcept;

struct RestOptions {
    HttpMethod method = HttpMethod::GET;
    std::string api_version = DEFAULT_API_VERSION;
    std::string accept = DEFAULT_ACCEPT;
    // AnswerContent::may_be_none for a call GitHub may answer 204 without content.
    AnswerContent content = AnswerContent::needed;
};

// `params`: a JSON object of texts and integers (std::invalid_argument for anything
// else, before anything is sent); `body`: null or an empty object for none.
GithubAPIResponse send_request_to_github(const auth::AuthenticationScheme& authentication_scheme, std::string_view path,
                                         const vesk_core::Json& params, const vesk_core::Json& body,
                                         const GithubAddresses& addresses, const RestOptions& options = {});
// Its two halves, for a reader that tries GitHub's text before it is read as a tree: the
// answer (an error status is GithubApiError; its "Link" header read by
// parse_link_header_meta), and the data of that answer (an object or a list, unless
// `needs` says which).
vesk_core::http_client::HttpResponse send_github_rest(const auth::AuthenticationScheme& authentication_scheme,
                                                      std::string_view path, const vesk_core::Json& params,
                                                      const vesk_core::Json& body, const GithubAddresses& addresses,
                                                      const RestOptions& options = {});
vesk_core::Json rest_data_of(const vesk_core::http_client::HttpResponse& response,
                             vesk_core::http_client::AnswerNeeds needs = vesk_core::http_client::AnswerNeeds::object_or_list);

// The query text of `params` in their order. Letters, digits, "_", ".", "-", "~" and
// ":" stay (search qualifiers stay readable), a space is "+", every other byte is
// %XX: "/" is %2F and "+" is %2B, so GitHub reads a plus sign and not a blank.
std::string encode_github_query(const vesk_core::Json& params);

// The page number of each relation of a "Link" header; reading stops at the first
// element that is not "<address>; rel=\"name\"" and keeps what came before.
std::map<std::string, std::int64_t> parse_link_header_meta(const std::optional<std::string>& link_header);

}  // namespace vesk_server_plugins::github::http
