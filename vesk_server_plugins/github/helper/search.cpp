#include "vesk_server_plugins/github/helper/search.hpp"

#include "vesk_server_plugins/github/helper/common.hpp"
#include "vesk_server_plugins/github/helper/connect.hpp"

namespace vesk_server_plugins::github::helper {

entities::GithubAPIResponse github_search(const std::string& query, SearchType search_type,
                                          const auth::AuthenticationScheme& auth_scheme,
                                          const http::GithubAddresses& addresses, const SearchOptions& options) {
    vesk_core::Json params = vesk_core::Json::object();
    params["q"] = "(" + query + ") AND " + std::string(to_string(search_type));
    if (options.sort) params["sort"] = *options.sort;
    if (options.order) params["order"] = *options.order;
    params["page"] = get_sanitized_page(options.page);
    params["per_page"] = get_sanitized_per_page(options.per_page);
    params["advanced_search"] = "true";
    return send_request_to_github(auth_scheme, "/search/issues", params, vesk_core::Json::object(), addresses);
}

}  // namespace vesk_server_plugins::github::helper
