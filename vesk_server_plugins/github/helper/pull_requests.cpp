#include "vesk_server_plugins/github/helper/pull_requests.hpp"

#include "vesk_core/http_client/url_path.hpp"
#include "vesk_server_plugins/github/helper/common.hpp"
#include "vesk_server_plugins/github/helper/connect.hpp"
#include "vesk_server_plugins/github/helper/pagination.hpp"
#include "vesk_server_plugins/github/helper/repositories.hpp"

namespace vesk_server_plugins::github::helper {

using vesk_core::Json;

namespace {

RestOptions full_media_type() {
    RestOptions options;
    options.accept = GITHUB_FULL_MEDIA_TYPE;
    return options;
}

}  // namespace

std::pair<Json, Json> get_pull_requests(const std::string& owner, const std::string& repo,
                                        const auth::AuthenticationScheme& auth_scheme,
                                        const http::GithubAddresses& addresses, const PullRequestListFilters& filters) {
    const std::int64_t per_page = get_sanitized_per_page(filters.per_page);
    const std::int64_t page = get_sanitized_page(filters.page);
    Json query = Json::object();
    const auto put = [&](const char* name, const std::optional<std::string>& value) {
        if (value) query[name] = *value;
    };
    put("state", filters.state);
    put("head", filters.head);
    put("base", filters.base);
    put("sort", filters.sort);
    put("direction", filters.direction);
    query["per_page"] = per_page;
    query["page"] = page;
    const std::string path = repository_path(owner, repo, "/pulls");
    auto answer = send_request_to_github(auth_scheme, path, query, nullptr, addresses, full_media_type());
    const auto count = answer.data.is_array() ? static_cast<std::int64_t>(answer.data.size()) : 0;
    auto meta = create_github_pagination_meta(answer.pages, per_page, page, count, path, query, auth_scheme, addresses);
    return {std::move(answer.data), std::move(meta)};
}

entities::GithubAPIResponse get_pull_request(const std::string& owner, const std::string& repo, std::int64_t pull_number,
                                             const auth::AuthenticationScheme& auth_scheme,
                                             const http::GithubAddresses& addresses) {
    const std::string number = vesk_core::http_client::path_segment("pull_number", std::to_string(pull_number));
    return send_request_to_github(auth_scheme, repository_path(owner, repo, "/pulls/" + number), Json::object(), nullptr,
                                  addresses, full_media_type());
}

}  // namespace vesk_server_plugins::github::helper
