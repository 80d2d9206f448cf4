#pragma once
// Helper functions for pagination: the page meta of a GitHub REST list,
// {"page", "limit", "total", "total_page", "has_next", "has_prev"}. The total counts the
// pages before the last as full and adds the items of the last page, which costs one
// extra request when the current page is not the last. The last page is the Link
// header's "last", else the current one; one below 1 makes no sense and gives neither
// total nor total_page, and one whose total cannot be held (a caller's page of 2^63 - 1,
// or an absurd "last" of GitHub's) leaves the total out and asks for nothing more.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/github/helper/connect.hpp"

namespace vesk_server_plugins::github::helper {

// `params` must be a JSON object (vesk_core::ValueError "params must be a dictionary");
// it is not changed. A failure of the extra request reaches the caller.
vesk_core::Json create_github_pagination_meta(const std::map<std::string, std::int64_t>& link_header_pages,
                                              std::int64_t per_page, std::int64_t current_page,
                                              std::int64_t current_page_total_data, std::string_view path,
                                              const vesk_core::Json& params,
                                              const auth::AuthenticationScheme& auth_scheme,
                                              const http::GithubAddresses& addresses,
                                              const vesk_core::Json& body = nullptr,
                                              HttpMethod method = HttpMethod::GET);

}  // namespace vesk_server_plugins::github::helper
