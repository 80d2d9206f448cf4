#include "vesk_server_plugins/github/routes/projects.hpp"

#include <utility>
#include <vector>

#include "vesk_server_plugins/github/helper/projects.hpp"
#include "vesk_server_plugins/github/http/addresses.hpp"
#include "vesk_server_plugins/github/requests/projects.hpp"
#include "vesk_server_plugins/github/routes/route_doc.hpp"
#include "vesk_server_plugins/handler/route.hpp"

namespace vesk_server_plugins::github::routes {
namespace {

using ListProjectsResult = std::pair<std::vector<gql::ProjectData>, http::GithubApiCursorMeta>;

template <class E>
std::optional<std::string> enum_text_or_none(const std::optional<E>& value) {
    if (!value) return std::nullopt;
    return std::string(handler::model::enum_text(*value));
}

void register_list_projects(handler::Router& router, const GetAuthScheme& get_auth_scheme,
                            const std::shared_ptr<vesk_core::cache::CacheService>& cache,
                            const std::shared_ptr<vesk_core::ConfigService>& config) {
    router.post("/list_projects")(handler::route(
        "list_projects",
        route_doc("List projects in a GitHub Organization.", "request: Request containing project details and filters",
                  "http_headers: HTTP headers", {"Tuple containing (list of project dictionaries, metadata)"}),
        [get_auth_scheme, cache, config](const requests::GithubListProjectsRequest& request,
                                         const handler::ExposedDefaultHeaders& http_headers) -> ListProjectsResult {
            const auto auth_scheme = get_auth_scheme(http_headers);
            helper::ProjectListQuery query;
            query.query = request.query;
            query.min_permission_level = enum_text_or_none(request.min_permission_level);
            query.order_by = enum_text_or_none(request.order_by);
            query.direction = enum_text_or_none(request.direction);
            query.per_page = request.per_page;
            query.cursor = request.cursor;
            query.from_last = request.from_last.value_or(false);
            return helper::get_projects_list(*auth_scheme, request.organization, cache.get(),
                                             http::GithubAddresses::from_config(*config), query);
        },
        {"request", "http_headers"}));
}

}  // namespace

GithubProjectsRoutes::GithubProjectsRoutes(handler::Router& router, GetAuthScheme get_auth_scheme,
                                           std::shared_ptr<vesk_core::cache::CacheService> cache,
                                           std::shared_ptr<vesk_core::ConfigService> config) {
    // "/list_project_items"
    register_list_projects(router, get_auth_scheme, cache, config);
}

}  // namespace vesk_server_plugins::github::routes
