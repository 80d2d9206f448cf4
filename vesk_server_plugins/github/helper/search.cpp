/*
 * Turns a search request into the query parameters of one GitHub issue search and returns GitHub's
 * answer through send_request_to_github.
 */
#include "vesk_server_plugins/github/helper/search.hpp"

#include "vesk_server_plugins/github/helper/common.hpp"
#include "vesk_server_plugins/github/helper/connect.hpp"

namespace vesk_server_plugins::github::helper {

entities::GithubAPIResponse github_search(const requests::GithubSearchIssuePrRequest& request, SearchType search_type,
                                          const auth::AuthenticationScheme& auth_scheme,
                                          const http::GithubAddresses& addresses) {
    vesk_core::Json params = vesk_core::Json::object();
    // The brackets keep the type qualifier applied to the whole query: "a OR b" with IS_PR becomes
    // "(a OR b) AND is:pr", so the qualifier is not tied to b alone.
    params["q"] = "(" + request.query + ") AND " + std::string(to_string(search_type));
    if (request.sort) params["sort"] = std::string(handler::model::enum_text(*request.sort));
    if (request.order) params["order"] = std::string(handler::model::enum_text(*request.order));
    params["page"] = get_sanitized_page(request.page);
    params["per_page"] = get_sanitized_per_page(request.per_page);
    // Sent as the text "true", not as a JSON boolean.
    params["advanced_search"] = "true";
    return send_request_to_github(auth_scheme, "/search/issues", params, vesk_core::Json::object(), addresses);
}

}  // namespace vesk_server_plugins::github::helper
