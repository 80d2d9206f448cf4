/*
 * Answers three repository statistics routes through one shared handler shape and the per-user
 * contribution statistics through a handler of its own. The three differ only in path, name, doc
 * text and the helper called through a function pointer, and they pass the helper's status on to
 * the caller. The contribution handler collects one record per login, turns it into JSON and has
 * exclude_breakdowns thin it out as the two request flags ask. That pruning works on plain JSON
 * and touches no shared state, so it can be called apart from the routes.
 */
#include "vesk_server_plugins/github/routes/metrics.hpp"

#include "vesk_server_plugins/github/helper/contributions/statistics.hpp"
#include "vesk_server_plugins/github/helper/metrics.hpp"
#include "vesk_server_plugins/github/helper/repositories.hpp"
#include "vesk_server_plugins/github/http/addresses.hpp"
#include "vesk_server_plugins/github/requests/repositories.hpp"
#include "vesk_server_plugins/github/requests/statistics.hpp"
#include "vesk_server_plugins/github/routes/route_doc.hpp"
#include "vesk_server_plugins/handler/route.hpp"

namespace vesk_server_plugins::github::routes {
namespace {

using vesk_core::Json;

std::string all_contributors_doc() {
    return route_doc("Returns the commit activity of all contributors of a repository.", "request: The request object.",
                     "http_headers: The headers.", {"Any: The commit activity of all contributors."});
}
// Passes the summary alone, so the request, header and result lines are left to route_doc, where
// the other three doc functions here supply their own.
std::string commit_activity_doc() {
    return route_doc(
        "Returns the last year of commit activity grouped by `week`.\n\n            The days array is a group of "
        "commits per day, starting on `Sunday`.");
}
std::string weekly_commits_doc() {
    return route_doc("Returns the weekly commit count of a repository.", "request: The request object.",
                     "http_headers: The headers.", {"Any: The weekly commit count."});
}
std::string statistics_doc() {
    return route_doc("Returns the contribution statistics of a user.", "request: The request object.",
                     "http_headers: The HTTP headers object.",
                     {"dict: The contribution statistics of a user mapped to their username."});
}

using StatisticsCall = helper::StatisticsAnswer (*)(const std::string&, const std::string&,
                                                    const auth::AuthenticationScheme&, const http::GithubAddresses&);

// Absent data becomes JSON null while the status is still passed on, so an answer that has a
// status but no data yet keeps its meaning for the caller.
handler::HandlerResult statistics_response(const helper::StatisticsAnswer& answer) {
    return handler::HandlerResult::response_with_data(answer.data.value_or(Json()), static_cast<int>(answer.status));
}

}  // namespace

// Copies the JSON recursively and leaves the input unchanged. Take {"total": 3, "breakdown":
// [{"name": "a", "count": 3, "issue_numbers": [4, 5]}]}: with detailed_exclusion_only false the
// result is {"total": 3}, with true it is {"total": 3, "breakdown": [{"name": "a", "count": 3,
// "issue_numbers": []}]}. in_breakdown is set by the recursion once it passes a "breakdown" key;
// outside callers leave it at its default.
Json GithubMetricsRoutes::exclude_breakdowns(const Json& obj, bool detailed_exclusion_only, bool in_breakdown) {
    if (obj.is_object()) {
        Json out = Json::object();
        for (auto it = obj.begin(); it != obj.end(); ++it) {
            if (it.key() == "breakdown") {
                // Without detailed_exclusion_only the member is skipped altogether, at whatever
                // depth the recursion meets it. With it, everything beneath is visited with
                // in_breakdown set, and the flag stays set further down.
                if (detailed_exclusion_only) out[it.key()] = exclude_breakdowns(it.value(), detailed_exclusion_only, true);
            } else {
                out[it.key()] = exclude_breakdowns(it.value(), detailed_exclusion_only, in_breakdown);
            }
        }
        return out;
    }
    // Scalars and null come back as they are, which ends the recursion.
    if (!obj.is_array()) return obj;
    Json out = Json::array();
    // Arrays beneath a breakdown are flattened to one level: scalars stay, nested arrays go, and
    // objects are rebuilt field by field below. This branch does not recurse, so nothing deeper
    // than a record's own fields survives.
    if (in_breakdown && detailed_exclusion_only) {
        for (const auto& item : obj) {
            if (item.is_array()) continue;
            if (!item.is_object()) {
                out.push_back(item);
                continue;
            }
            Json record = Json::object();
            for (auto it = item.begin(); it != item.end(); ++it) {
                const bool numbers = it.key() == "pull_request_numbers" || it.key() == "issue_numbers";
                if (numbers) {
                    // The key stays with an empty list, so a reader still finds the member and its
                    // type. A value that is not an array, such as null, is copied unchanged.
                    record[it.key()] = it.value().is_array() ? Json::array() : it.value();
                } else if (!it.value().is_object() && !it.value().is_array()) {
                    // Other fields survive only if they are scalars or null; nested objects and
                    // lists are left out of the record.
                    record[it.key()] = it.value();
                }
            }
            out.push_back(std::move(record));
        }
        return out;
    }
    // Reached for arrays outside a breakdown, whose items may hold breakdowns further down, so
    // each one is visited in turn. Item count and order stay the same.
    for (const auto& item : obj) out.push_back(exclude_breakdowns(item, detailed_exclusion_only, in_breakdown));
    return out;
}

GithubMetricsRoutes::GithubMetricsRoutes(handler::Router& router, GetAuthScheme get_auth_scheme,
                                         std::shared_ptr<vesk_core::cache::CacheService> cache_service,
                                         std::shared_ptr<vesk_core::ConfigService> config) {
    // Captures by reference because it runs only while the constructor does. The handler inside
    // outlives the constructor and therefore copies the getter, the config pointer and the
    // function pointer.
    const auto add_statistics_route = [&](const char* path, const char* name, const std::string& doc, StatisticsCall call) {
        router.post(path)(handler::route(
            name, doc,
            [get_auth_scheme, config, call](const requests::BasicRepositoryRequest& request,
                                            const handler::ExposedDefaultHeaders& http_headers) {
                const auto credential = get_auth_scheme(http_headers);
                return statistics_response(
                    call(request.owner, request.repo, *credential, http::GithubAddresses::from_config(*config)));
            },
            {"request", "http_headers"}));
    };
    add_statistics_route("/get_all_contributor_commit_activity", "get_all_contributor_commit_activities",
                         all_contributors_doc(), &helper::get_all_contributor_commit_activity);
    add_statistics_route("/get_the_last_year_of_commit_activity", "get_commit_activity", commit_activity_doc(),
                         &helper::get_last_year_commit_activity);
    add_statistics_route("/get_weekly_commit_count", "get_weekly_commit_counts", weekly_commits_doc(),
                         &helper::get_weekly_commit_count);

    auto statistics_handler = handler::route(
        "get_user_contribution_statistics", statistics_doc(),
        [get_auth_scheme, cache_service, config](const requests::StatisticsRequest& request,
                                                 const handler::ExposedDefaultHeaders& http_headers) {
            const auto credential = get_auth_scheme(http_headers);
            const auto addresses = http::GithubAddresses::from_config(*config);
            // Gives the statistics helper a way to look up an organization's members with this
            // request's credential. It refers to locals of the handler, so it must not be kept
            // beyond the call.
            const auto members = [&](const std::string& organization) {
                return helper::get_organization_members(*credential, *cache_service, organization, addresses);
            };
            const auto stats =
                helper::contributions::get_user_statistics(*credential, *cache_service, addresses, request, members);
            const bool exclude_breakdown = request.exclude_breakdown.value_or(false);
            // The two defaults differ: a body that sets neither flag gives false and true, so
            // breakdowns are kept but thinned.
            const bool exclude_detailed = request.exclude_detailed_breakdown.value_or(true);
            Json answer = Json::object();
            for (const auto& [login, record] : stats) {
                Json plain = handler::model::to_json(record);
                // exclude_breakdown wins over the other flag. With both true the second argument
                // is true && !true, which is false, and breakdowns are dropped whole; with only
                // exclude_detailed it is true and they are thinned. With both false the record is
                // moved into the answer unpruned.
                answer[login] = exclude_breakdown || exclude_detailed
                                    ? exclude_breakdowns(plain, exclude_detailed && !exclude_breakdown)
                                    : std::move(plain);
            }
            return handler::HandlerResult::value(std::move(answer));
        },
        {"request", "http_headers"});
    // The answer is keyed by login: "OctoCat" stays "OctoCat", the records below are converted.
    statistics_handler->keep_data_keys({""});
    // The handler is given away here, so settings such as keep_data_keys have to be made before
    // this call.
    router.post("/get_user_contribution_statistics")(std::move(statistics_handler));
}

}  // namespace vesk_server_plugins::github::routes
