/*
 * Serves the GitHub issue endpoints by binding one POST path per register function to a handler
 * that takes the typed body and the request's headers. A handler first turns the headers into a
 * credential, then passes credential and body to a gql or helper function and wraps what comes
 * back as a HandlerResult. The constructor runs the register functions once; from then on the
 * handlers work from their own copies of the getter and the shared pointers. The config is
 * consulted inside the handlers, at request time, not while the routes are being registered.
 */
#include "vesk_server_plugins/github/routes/issues.hpp"

#include <utility>
#include <vector>

#include "vesk_server_plugins/github/gql/issue.hpp"
#include "vesk_server_plugins/github/helper/issues.hpp"
#include "vesk_server_plugins/github/helper/search_dispatch.hpp"
#include "vesk_server_plugins/github/http/addresses.hpp"
#include "vesk_server_plugins/github/requests/issue.hpp"
#include "vesk_server_plugins/github/routes/route_doc.hpp"
#include "vesk_server_plugins/github/routes/search_answers.hpp"
#include "vesk_server_plugins/handler/route.hpp"

namespace vesk_server_plugins::github::routes {
namespace {

using vesk_core::Json;
using ConfigPtr = std::shared_ptr<vesk_core::ConfigService>;
using CachePtr = std::shared_ptr<vesk_core::cache::CacheService>;

// The handler captures the getter and the config pointer by value. The parameters are references
// to the constructor's arguments, which are gone when a request arrives, so capturing by reference
// would leave the handler reading destroyed objects. The same holds for the other register
// functions here.
void register_create_issue(handler::Router& router, const GetAuthScheme& get_auth_scheme, const ConfigPtr& config) {
    router.post("/create_issue")(handler::route(
        "create_issue_handler", route_doc("Create an issue in the repository."),
        [get_auth_scheme, config](const requests::CreateIssueRequest& request,
                                  const handler::ExposedDefaultHeaders& http_headers) -> handler::HandlerResult {
            // Keeps a shared pointer for the length of the call, because the helper receives only
            // a reference to the credential. It is dereferenced without a check, so a getter has
            // to return a non-null credential or throw.
            const auto auth_scheme = get_auth_scheme(http_headers);
            return handler::HandlerResult::value(
                helper::create_issue(request, *auth_scheme, http::GithubAddresses::from_config(*config)));
        },
        {"request", "http_headers"}));
}

void register_get_issue(handler::Router& router, const GetAuthScheme& get_auth_scheme, const ConfigPtr& config) {
    router.post("/get_issue")(handler::route(
        "get_issue_handler", route_doc("Get an issue in the repository."),
        [get_auth_scheme, config](const requests::GetIssueRequest& request,
                                  const handler::ExposedDefaultHeaders& http_headers) -> handler::HandlerResult {
            const auto auth_scheme = get_auth_scheme(http_headers);
            const auto issue = gql::gql_get_issue(*auth_scheme, http::GithubAddresses::from_config(*config),
                                                  request.owner, request.repo, request.issue_number);
            // An empty lookup result is answered as JSON null and not as an error, so a caller
            // must test for null before reading issue fields. The same test guards the dereference
            // of the result.
            return handler::HandlerResult::value(issue ? handler::model::to_json(*issue) : Json(nullptr));
        },
        {"request", "http_headers"}));
}

using ListIssuesResult = std::pair<std::vector<gql::GQLIssue>, http::GithubApiCursorMeta>;

// The lambda returns HandlerResult, a type that does not tell what the payload is, so
// declare_result names the pair of issues and cursor meta beside it. Nothing in the lambda's
// signature ties the two together: if the result of gql_list_issues changes, ListIssuesResult has
// to be changed by hand.
void register_list_issues(handler::Router& router, const GetAuthScheme& get_auth_scheme, const ConfigPtr& config) {
    router.post("/list_issues")(handler::declare_result<ListIssuesResult>(handler::route(
        "list_issues", route_doc("List all issues in the repository."),
        [get_auth_scheme, config](const requests::GQLListIssuesRequest& request,
                                  const handler::ExposedDefaultHeaders& http_headers) -> handler::HandlerResult {
            const auto auth_scheme = get_auth_scheme(http_headers);
            return handler::to_handler_result(
                gql::gql_list_issues(*auth_scheme, http::GithubAddresses::from_config(*config), request));
        },
        {"request", "http_headers"})));
}

void register_list_issues_comments(handler::Router& router, const GetAuthScheme& get_auth_scheme, const CachePtr& cache,
                                   const ConfigPtr& config) {
    auto plain = handler::route(
        "list_issues_comments", route_doc("Get all comments on an issue in a repository."),
        [get_auth_scheme, cache, config](const requests::GetIssueCommentsRequest& request,
                                         const handler::ExposedDefaultHeaders& http_headers) -> handler::HandlerResult {
            const auto auth_scheme = get_auth_scheme(http_headers);
            // Bound by value and not const so that both halves can be moved into the answer
            // instead of copied.
            auto [comments, meta] =
                helper::get_issue_comments(request, *auth_scheme, *cache, http::GithubAddresses::from_config(*config));
            return handler::HandlerResult::pair(std::move(comments), std::move(meta));
        },
        {"request", "http_headers"});
    // The declared type covers the comment list alone; the meta travels as the second half of the
    // pair that the handler returns.
    router.post("/list_issues_comments")(handler::declare_result<std::vector<Json>>(plain));
}

void register_search_all_issues(handler::Router& router, const GetAuthScheme& get_auth_scheme, const CachePtr& cache,
                                const ConfigPtr& config) {
    router.post("/search_issues")(handler::route(
        "search_all_issues", route_doc("Search for issues in repositories."),
        [get_auth_scheme, cache, config](const requests::SearchIssuesRequest& request,
                                         const handler::ExposedDefaultHeaders& http_headers) -> handler::HandlerResult {
            const auto auth_scheme = get_auth_scheme(http_headers);
            // This search takes the whole config, where the other handlers of the group pass on
            // just the addresses made from it. search_answer also shapes the answer of
            // /search_pull_requests, so changing it changes both endpoints.
            return search_answer(helper::search_issues(*auth_scheme, *cache, *config, request));
        },
        {"request", "http_headers"}));
}

void register_github_search_issue(handler::Router& router, const GetAuthScheme& get_auth_scheme, const ConfigPtr& config) {
    router.post("/github_search_issue")(handler::route(
        "github_search_issue", route_doc("Search issues in the repository."),
        [get_auth_scheme, config](const requests::GithubSearchIssuePrRequest& request,
                                  const handler::ExposedDefaultHeaders& http_headers) -> handler::HandlerResult {
            const auto auth_scheme = get_auth_scheme(http_headers);
            // IS_ISSUE is what sets this route apart from /github_search_pr: both take a
            // GithubSearchIssuePrRequest and share github_search_answer, so the wrong constant
            // would still compile and search for the wrong kind.
            return github_search_answer(request, helper::SearchType::IS_ISSUE, *auth_scheme,
                                        http::GithubAddresses::from_config(*config));
        },
        {"request", "http_headers"}));
}

}  // namespace

// Only the comment listing and the cross-repository search receive the cache; the other four
// routes do without it. The getter and the pointers are passed on by const reference and reused by
// the next call, so they must not be moved into one of the earlier calls.
GithubIssuesRoutes::GithubIssuesRoutes(handler::Router& router, GetAuthScheme get_auth_scheme,
                                       std::shared_ptr<vesk_core::cache::CacheService> cache,
                                       std::shared_ptr<vesk_core::ConfigService> config) {
    register_create_issue(router, get_auth_scheme, config);
    register_get_issue(router, get_auth_scheme, config);
    register_list_issues(router, get_auth_scheme, config);
    register_list_issues_comments(router, get_auth_scheme, cache, config);
    register_search_all_issues(router, get_auth_scheme, cache, config);
    register_github_search_issue(router, get_auth_scheme, config);
}

}  // namespace vesk_server_plugins::github::routes
