/*
 * Serves the pull request endpoints: listing, reading one by number, and two kinds of search. Each
 * handler derives a credential from the request's headers, calls a gql or helper function with it
 * and converts the outcome to a HandlerResult. The listing and the single read go through gql
 * functions, while the two searches share their answer shaping with the issue routes through
 * search_answer and github_search_answer. Handlers hold copies of the getter and the shared
 * pointers, so they stay usable after the constructor has returned.
 */
#include "vesk_server_plugins/github/routes/pull_requests.hpp"

#include <utility>
#include <vector>

#include "vesk_server_plugins/github/gql/pull_request.hpp"
#include "vesk_server_plugins/github/helper/search_dispatch.hpp"
#include "vesk_server_plugins/github/http/addresses.hpp"
#include "vesk_server_plugins/github/requests/pull_requests.hpp"
#include "vesk_server_plugins/github/routes/route_doc.hpp"
#include "vesk_server_plugins/github/routes/search_answers.hpp"
#include "vesk_server_plugins/handler/route.hpp"

namespace vesk_server_plugins::github::routes {
namespace {

using ConfigPtr = std::shared_ptr<vesk_core::ConfigService>;
using ListPullRequestsResult = std::pair<std::vector<gql::GQLPullRequest>, http::GithubApiCursorMeta>;

// Used in the docs of both /list_pull_requests and /get_pull, so a change of wording shows up in
// the two of them.
constexpr const char* kPullRequestListingLine = "request: The request model containing pull request listing details.";

// declare_result states the payload as a list of pull requests plus cursor meta, since the
// lambda's own return type, HandlerResult, does not show it. ListPullRequestsResult has to be kept
// in step with gql_list_pull_requests by hand.
void register_list_pull_requests(handler::Router& router, const GetAuthScheme& get_auth_scheme, const ConfigPtr& config) {
    router.post("/list_pull_requests")(handler::declare_result<ListPullRequestsResult>(handler::route(
        "list_pull_requests", route_doc("Lists the pull requests of a repository.", kPullRequestListingLine),
        [get_auth_scheme, config](const requests::GQLListPullRequestsRequest& request,
                                  const handler::ExposedDefaultHeaders& http_headers) -> handler::HandlerResult {
            const auto auth_scheme = get_auth_scheme(http_headers);
            // The addresses are built anew for each request from the shared config, not stored
            // when the route is registered.
            return handler::to_handler_result(
                gql::gql_list_pull_requests(*auth_scheme, http::GithubAddresses::from_config(*config), request));
        },
        {"request", "http_headers"})));
}

// The only route of this group that needs the cache. The handler captures the shared pointer by
// value, which keeps the cache alive for as long as the handler exists.
void register_search_pr(handler::Router& router, const GetAuthScheme& get_auth_scheme,
                        const std::shared_ptr<vesk_core::cache::CacheService>& cache, const ConfigPtr& config) {
    router.post("/search_pull_requests")(handler::route(
        "search_pr",
        route_doc("Searches the pull requests of a repository.",
                  "request: The request model containing pull request search details."),
        [get_auth_scheme, cache, config](const requests::SearchPullRequestsRequest& request,
                                         const handler::ExposedDefaultHeaders& http_headers) -> handler::HandlerResult {
            const auto auth_scheme = get_auth_scheme(http_headers);
            // The helper receives the whole config and not just the addresses. Its outcome goes
            // through search_answer, as in /search_issues, so the two endpoints answer in the same
            // form.
            return search_answer(helper::search_pull_requests(*auth_scheme, *cache, *config, request));
        },
        {"request", "http_headers"}));
}

void register_get_pull(handler::Router& router, const GetAuthScheme& get_auth_scheme, const ConfigPtr& config) {
    router.post("/get_pull")(handler::declare_result<gql::GQLPullRequest>(handler::route(
        "get_pull", route_doc("Get on pull request of a repository.", kPullRequestListingLine),
        [get_auth_scheme, config](const requests::GetPullRequestRequest& request,
                                  const handler::ExposedDefaultHeaders& http_headers) -> handler::HandlerResult {
            // The shared pointer has to stay in a local, because the query below takes the
            // credential by reference. It must not be null, as it is dereferenced at once.
            const auto auth_scheme = get_auth_scheme(http_headers);
            const auto pull = gql::gql_get_pull_request(*auth_scheme, http::GithubAddresses::from_config(*config),
                                                        request.owner, request.repo, request.pull_number);
            // The query can come back empty, and the answer is then JSON null although the
            // declared result is a pull request. Callers have to allow for null; the check also
            // keeps the dereference valid.
            return handler::HandlerResult::value(pull ? handler::model::to_json(*pull) : vesk_core::Json(nullptr));
        },
        {"request", "http_headers"})));
}

void register_github_search_pr(handler::Router& router, const GetAuthScheme& get_auth_scheme, const ConfigPtr& config) {
    router.post("/github_search_pr")(handler::route(
        "github_search_pr", route_doc("Search pull requests in the repository."),
        [get_auth_scheme, config](const requests::GithubSearchIssuePrRequest& request,
                                  const handler::ExposedDefaultHeaders& http_headers) -> handler::HandlerResult {
            const auto auth_scheme = get_auth_scheme(http_headers);
            // IS_PR limits the search to pull requests. The request type is the one that
            // /github_search_issue takes as well, so the body does not decide the kind; this
            // constant does.
            return github_search_answer(request, helper::SearchType::IS_PR, *auth_scheme,
                                        http::GithubAddresses::from_config(*config));
        },
        {"request", "http_headers"}));
}

}  // namespace

// The getter and the config are reused by all four registrations and so are passed on by const
// reference, never moved. Each handler makes the copies it needs.
GithubPullRequestsRoutes::GithubPullRequestsRoutes(handler::Router& router, GetAuthScheme get_auth_scheme,
                                                   std::shared_ptr<vesk_core::cache::CacheService> cache,
                                                   std::shared_ptr<vesk_core::ConfigService> config) {
    register_list_pull_requests(router, get_auth_scheme, config);
    register_search_pr(router, get_auth_scheme, cache, config);
    register_get_pull(router, get_auth_scheme, config);
    register_github_search_pr(router, get_auth_scheme, config);
}

}  // namespace vesk_server_plugins::github::routes
