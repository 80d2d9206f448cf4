/*
 * Serves two GitHub project endpoints, one listing a project's items and one listing projects.
 * Both handlers get a credential from the request's headers and leave the work to a helper that
 * can use the cache. The item route has three possible answers, a processing notice, a summary or
 * a page of items, and picks one by looking at what the helper returned. The project route returns
 * its helper's typed pair directly.
 */
#include "vesk_server_plugins/github/routes/projects.hpp"

#include <utility>
#include <variant>
#include <vector>

#include "vesk_server_plugins/github/helper/projects.hpp"
#include "vesk_server_plugins/github/http/addresses.hpp"
#include "vesk_server_plugins/github/requests/projects.hpp"
#include "vesk_server_plugins/github/routes/route_doc.hpp"
#include "vesk_server_plugins/handler/route.hpp"

namespace vesk_server_plugins::github::routes {
namespace {

using ListProjectsResult = std::pair<std::vector<gql::ProjectData>, http::GithubApiCursorMeta>;

void register_list_project_items(handler::Router& router, const GetAuthScheme& get_auth_scheme,
                                 const std::shared_ptr<vesk_core::cache::CacheService>& cache,
                                 const std::shared_ptr<vesk_core::ConfigService>& config) {
    using Declared = std::variant<std::vector<entities::ProjectItem>, tasks::get_list_project_items_task::ProjectSummary>;
    // The local variable shares its name with the namespace. That works because a name followed by
    // :: is looked up among namespaces and types only, so handler::route still means the
    // namespace, also inside the lambda.
    auto handler = handler::declare_result<Declared>(handler::route(
        "list_project_items",
        route_doc("List items in a GitHub Project V2.", "request: Request containing project details and filters",
                  "http_headers: HTTP headers", {"Dict containing project items or project summary"}),
        [get_auth_scheme, cache, config](const requests::GithubListProjectCardsRequest& request,
                                         const handler::ExposedDefaultHeaders& http_headers) -> handler::HandlerResult {
            const auto auth_scheme = get_auth_scheme(http_headers);
            const auto result = helper::get_items_from_project(request, *auth_scheme, *cache, *config);
            // An empty result means that the items are not ready, and the caller gets
            // {"is_processing": true} in place of data. This test has to come first, as the lines
            // below dereference the result.
            if (!result) return handler::HandlerResult::value(vesk_core::Json{{"is_processing", true}});
            if (const auto* summary = std::get_if<tasks::get_list_project_items_task::ProjectSummary>(&*result)) {
                return handler::HandlerResult::value(summary->to_json());
            }
            // Reads the first alternative by position, so the pair of items and meta must stay
            // first in the helper's variant. Should the variant gain a third alternative, it needs
            // its own branch above, or std::get throws std::bad_variant_access for it.
            const auto& [items, meta] = std::get<0>(*result);
            return handler::HandlerResult::pair(handler::model::to_json(items), meta);
        },
        {"request", "http_headers"}));
    // A summary counts per status and value name ("In Progress"): those keys are data.
    handler->keep_data_keys({"summary_fields.summaries"});
    // Hands the handler over, so the data keys must be set before this line.
    router.post("/list_project_items")(std::move(handler));
}

void register_list_projects(handler::Router& router, const GetAuthScheme& get_auth_scheme,
                            const std::shared_ptr<vesk_core::cache::CacheService>& cache,
                            const std::shared_ptr<vesk_core::ConfigService>& config) {
    // This lambda returns the typed pair itself instead of a HandlerResult, so the result type can
    // be read from its signature and no declare_result is needed.
    router.post("/list_projects")(handler::route(
        "list_projects",
        route_doc("List projects in a GitHub Organization.", "request: Request containing project details and filters",
                  "http_headers: HTTP headers", {"Tuple containing (list of project dictionaries, metadata)"}),
        [get_auth_scheme, cache, config](const requests::GithubListProjectsRequest& request,
                                         const handler::ExposedDefaultHeaders& http_headers) -> ListProjectsResult {
            const auto auth_scheme = get_auth_scheme(http_headers);
            // The helper gets a plain, non-owning pointer to the cache; the shared pointer
            // captured by the handler keeps the cache alive during the call.
            return helper::get_projects_list(*auth_scheme, request, cache.get(),
                                             http::GithubAddresses::from_config(*config));
        },
        {"request", "http_headers"}));
}

}  // namespace

// Both registrations copy the getter and the pointers into their handlers, so the arguments may go
// out of scope once the constructor returns.
GithubProjectsRoutes::GithubProjectsRoutes(handler::Router& router, GetAuthScheme get_auth_scheme,
                                           std::shared_ptr<vesk_core::cache::CacheService> cache,
                                           std::shared_ptr<vesk_core::ConfigService> config) {
    register_list_project_items(router, get_auth_scheme, cache, config);
    register_list_projects(router, get_auth_scheme, cache, config);
}

}  // namespace vesk_server_plugins::github::routes
