#include "vesk_server_plugins/github/helper/pagination.hpp"

#include "vesk_core/exception.hpp"
#include "vesk_server_plugins/github/helper/checked_count.hpp"

namespace vesk_server_plugins::github::helper {

using vesk_core::Json;

Json create_github_pagination_meta(const std::map<std::string, std::int64_t>& link_header_pages, std::int64_t per_page,
                                   std::int64_t current_page, std::int64_t current_page_total_data,
                                   std::string_view path, const Json& params,
                                   const auth::AuthenticationScheme& auth_scheme,
                                   const http::GithubAddresses& addresses, const Json& body, HttpMethod method) {
    if (!params.is_object()) throw vesk_core::ValueError("params must be a dictionary");
    const Json request_body = body.is_null() ? Json::object() : body;
    const auto last = link_header_pages.find("last");
    const std::int64_t last_page = last != link_header_pages.end() ? last->second : current_page;
    // The items before the last page; nothing when the last page makes no sense (below 1,
    // or so far out that the count cannot be held): then no total is given or asked for.
    const auto before_last = last_page >= 1 ? checked_product(last_page - 1, per_page) : std::nullopt;
    std::int64_t last_page_items = current_page_total_data;
    if (before_last && last_page != current_page) {
        Json last_params = params;
        last_params["per_page"] = per_page;
        last_params["page"] = last_page;
        RestOptions options;
        options.method = method;
        const auto answer = send_request_to_github(auth_scheme, path, last_params, request_body, addresses, options);
        last_page_items = answer.data.is_array() || answer.data.is_object()
                              ? static_cast<std::int64_t>(answer.data.size())
                              : 0;
    }
    const auto flag = [&](const char* relation) {
        const auto it = link_header_pages.find(relation);
        return it != link_header_pages.end() && it->second != 0;
    };
    Json meta{{"page", current_page}, {"limit", per_page}};
    if (const auto total = before_last ? checked_sum(*before_last, last_page_items) : std::nullopt) {
        meta["total"] = *total;
    }
    if (last_page >= 1) meta["total_page"] = last_page;
    meta["has_next"] = flag("next");
    meta["has_prev"] = flag("prev");
    return meta;
}

}  // namespace vesk_server_plugins::github::helper
