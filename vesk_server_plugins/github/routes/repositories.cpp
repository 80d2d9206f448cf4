/*
 * Serves the repository endpoints for commits, collaborators, releases and languages, and
 * registers the contributor routes along with them. The constructor packs router, credential
 * getter, cache and config into one context and hands it to each register function in turn. A
 * handler copies out of the context just the members it uses, obtains a credential from the
 * request's headers and calls a helper. Most of the shaping done here is in the commit search,
 * which has one answer for finished results and another for work still in progress.
 */
#include "vesk_server_plugins/github/routes/repositories.hpp"

#include <utility>
#include <vector>

#include "vesk_server_plugins/github/helper/commits.hpp"
#include "vesk_server_plugins/github/helper/repositories.hpp"
#include "vesk_server_plugins/github/http/addresses.hpp"
#include "vesk_server_plugins/github/requests/commits.hpp"
#include "vesk_server_plugins/github/requests/repositories.hpp"
#include "vesk_server_plugins/github/routes/repository_statistics.hpp"
#include "vesk_server_plugins/github/routes/route_doc.hpp"
#include "vesk_server_plugins/handler/route.hpp"

namespace vesk_server_plugins::github::routes {
namespace {

using vesk_core::Json;

// The captures name single members and copy them. The context is a local of the constructor, so a
// handler that held a reference to it would read a destroyed object on its first request.
void register_get_commits(const RepositoryGroupContext& context) {
    context.router.post("/list_commits")(handler::route(
        "get_commits",
        route_doc("Lists the commits of a repository. The commits can be filtered by various parameters."),
        [get_auth_scheme = context.get_auth_scheme, config = context.config](
            const requests::GetCommitsRequest& request,
            const handler::ExposedDefaultHeaders& http_headers) -> handler::HandlerResult {
            const auto auth_scheme = get_auth_scheme(http_headers);
            return handler::to_handler_result(
                helper::get_repository_commits(request, *auth_scheme, http::GithubAddresses::from_config(*config)));
        },
        {"request", "http_headers"}));
}

void register_search_commits(const RepositoryGroupContext& context) {
    context.router.post("/search_commits")(handler::route(
        "search_commits",
        route_doc("Searches the commits of a repository. The commits can be filtered by various parameters.",
                  "request: The request object.", "http_headers: The HTTP headers object.",
                  {"If background processing is enabled, returns 202 Accepted with a message.",
                   "Otherwise, returns the search results."}),
        [get_auth_scheme = context.get_auth_scheme, cache = context.cache, config = context.config](
            const requests::SearchCommitsRequest& request,
            const handler::ExposedDefaultHeaders& http_headers) -> handler::HandlerResult {
            const auto auth_scheme = get_auth_scheme(http_headers);
            // The helper returns a JSON result and, separately, its errors. The fields are read
            // with defaults below, so a result that lacks one of them still gives a complete
            // answer.
            auto [result, errors] = helper::search_repository_commits(*auth_scheme, *cache, *config, request);
            const Json repositories = result.value("repositories", Json::array());
            // A search still running in the background has no commits to show, so the caller gets
            // a message and the repositories concerned. This is a single value without meta; a
            // caller can tell it from a finished search by its message member.
            if (result.value("is_processing", false)) {
                return handler::HandlerResult::value(
                    Json{{"message", "Commit search is being processed in the background"}, {"repositories", repositories}});
            }
            // Renames the helper's fields for the caller: total_commits becomes total and
            // author_commit_counts becomes author_summary. A result of {"commits": [a, b],
            // "total_commits": 2} gives total 2, author_summary null and an empty repositories
            // list. All four members are present in each finished answer, so a reader need not
            // test for them.
            Json meta{{"repositories", repositories},
                      {"total", result.value("total_commits", Json(0))},
                      {"author_summary", result.contains("author_commit_counts") ? result["author_commit_counts"] : Json(nullptr)},
                      {"errors", errors}};
            // A missing commits field is answered as an empty list, not null, so the first half of
            // the pair can be iterated without a check.
            return handler::HandlerResult::pair(result.value("commits", Json::array()), std::move(meta));
        },
        {"request", "http_headers"}));
}

void register_get_collaborators(const RepositoryGroupContext& context) {
    context.router.post("/list_collaborators")(handler::route(
        "get_collaborators", route_doc("Gets the list of collaborators of a repository."),
        [get_auth_scheme = context.get_auth_scheme, config = context.config](
            const requests::GetCollaboratorsRequest& request,
            const handler::ExposedDefaultHeaders& http_headers) -> handler::HandlerResult {
            // Held in a local so that the credential lives until the helper returns, as the helper
            // is given a reference. A null pointer from the getter is not checked for here.
            const auto auth_scheme = get_auth_scheme(http_headers);
            return handler::to_handler_result(
                helper::get_repository_collaborators(request, *auth_scheme, http::GithubAddresses::from_config(*config)));
        },
        {"request", "http_headers"}));
}

void register_get_releases(const RepositoryGroupContext& context) {
    context.router.post("/list_releases")(handler::route(
        "get_releases", route_doc("Lists the releases of a repository."),
        [get_auth_scheme = context.get_auth_scheme, config = context.config](
            const requests::GetReleasesRequest& request,
            const handler::ExposedDefaultHeaders& http_headers) -> handler::HandlerResult {
            const auto auth_scheme = get_auth_scheme(http_headers);
            // The helper's return value goes straight to to_handler_result, so the answer follows
            // the helper's type; changing that type changes what the endpoint sends.
            return handler::to_handler_result(
                helper::get_repository_releases(request, *auth_scheme, http::GithubAddresses::from_config(*config)));
        },
        {"request", "http_headers"}));
}

void register_get_languages(const RepositoryGroupContext& context) {
    // The answer is declared as a free-form JSON object because its member names are language
    // names, which no fixed model can list. The variable may share its name with the namespace,
    // since a name before :: is looked up among namespaces and types only.
    auto handler = handler::declare_result<handler::model::JsonObject>(handler::route(
        "get_languages", route_doc("Lists the languages of a repository."),
        [get_auth_scheme = context.get_auth_scheme, config = context.config](
            const requests::BasicRepositoryRequest& request,
            const handler::ExposedDefaultHeaders& http_headers) -> handler::HandlerResult {
            const auto auth_scheme = get_auth_scheme(http_headers);
            return handler::HandlerResult::value(helper::get_repository_languages(
                request.owner, request.repo, *auth_scheme, http::GithubAddresses::from_config(*config)));
        },
        {"request", "http_headers"}));
    // Language names ("JavaScript", "C++") are data.
    handler->keep_data_keys({""});
    // Gives the handler away, so keep_data_keys has to be called before it.
    context.router.post("/list_languages")(std::move(handler));
}

}  // namespace

GithubRepositoriesRoutes::GithubRepositoriesRoutes(handler::Router& router, GetAuthScheme get_auth_scheme,
                                                   std::shared_ptr<vesk_core::cache::CacheService> cache,
                                                   std::shared_ptr<vesk_core::ConfigService> config) {
    // The getter, cache and config are moved into the context, which leaves the constructor's own
    // parameters spent. Code added below must read them from the context. The context itself lasts
    // only until the constructor returns.
    const RepositoryGroupContext context{router, std::move(get_auth_scheme), std::move(cache), std::move(config)};
    register_get_commits(context);
    register_search_commits(context);
    register_get_collaborators(context);
    register_get_releases(context);
    // Receives the same context as the others, so it too must copy what its handler keeps.
    register_list_contributors(context);
    register_get_languages(context);
    register_search_contributions(context);
}

}  // namespace vesk_server_plugins::github::routes
