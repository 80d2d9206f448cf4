/*
 * Adds two POST routes to the router of the given context. Each handler resolves an authentication
 * scheme from the request's headers, builds the GitHub addresses from the configuration, and hands
 * both with the request to a helper that does the work. The handlers copy the scheme getter and
 * the shared config pointer out of the context, so the context itself may end once registration
 * returns.
 */
#include "vesk_server_plugins/github/routes/repository_statistics.hpp"

#include <utility>

#include "vesk_server_plugins/github/helper/contributions/search.hpp"
#include "vesk_server_plugins/github/helper/metrics.hpp"
#include "vesk_server_plugins/github/http/addresses.hpp"
#include "vesk_server_plugins/github/requests/repositories.hpp"
#include "vesk_server_plugins/github/routes/route_doc.hpp"
#include "vesk_server_plugins/handler/route.hpp"

namespace vesk_server_plugins::github::routes {

void register_list_contributors(const RepositoryGroupContext& context) {
    context.router.post("/list_contributors")(handler::route(
        "get_contributors", route_doc("Lists the contributors of a repository."),
        [get_auth_scheme = context.get_auth_scheme, config = context.config](
            const requests::GetContributorsRequest& request,
            const handler::ExposedDefaultHeaders& http_headers) -> handler::HandlerResult {
            // Resolved inside the handler, not at registration, so the scheme follows the headers
            // of the request being served.
            const auto auth_scheme = get_auth_scheme(http_headers);
            return handler::to_handler_result(
                helper::get_repository_contributors(request, *auth_scheme, http::GithubAddresses::from_config(*config)));
        },
        {"request", "http_headers"}));
}

void register_search_contributions(const RepositoryGroupContext& context) {
    // Returns the ContributionStats as they are, where the contributors handler converts its
    // result itself; turning them into a response is left to handler::route.
    context.router.post("/search_contributions")(handler::route(
        "search_contributions", route_doc("Searches the contributions of a repository."),
        [get_auth_scheme = context.get_auth_scheme, config = context.config](
            const requests::SearchContributorsRequest& request,
            const handler::ExposedDefaultHeaders& http_headers) -> helper::contributions::ContributionStats {
            const auto auth_scheme = get_auth_scheme(http_headers);
            return helper::contributions::search_contributors(
                *auth_scheme, http::GithubAddresses::from_config(*config), request);
        },
        {"request", "http_headers"}));
}

}  // namespace vesk_server_plugins::github::routes
