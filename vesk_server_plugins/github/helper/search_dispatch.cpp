/*
 * Runs an issue or pull-request search over several repositories, either from cached results or
 * through one fetch task per repository, and ends in one aggregation task. Both searches take the
 * same steps: check the input, resolve the repositories, build the parameters, try the cache, cut
 * the list to the call's request budget, store the token under a fresh key, then queue a chord or
 * run the tasks here. The cut comes before the signatures are made and the token is stored before
 * a fetch can run, so that order must hold. The fetch signatures carry the token's digest and the
 * storage key, not the token.
 */
#include "vesk_server_plugins/github/helper/search_dispatch.hpp"

#include <algorithm>
#include <chrono>
#include <exception>

#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_core/helpers/json_tree_cost.hpp"
#include "vesk_core/tasks/task_app.hpp"
#include "vesk_core/tasks/task_registry.hpp"
#include "vesk_core/threading/call_budget.hpp"
#include "vesk_server_plugins/auth/scheme.hpp"
#include "vesk_server_plugins/background_task/utils.hpp"
#include "vesk_server_plugins/common/cache.hpp"
#include "vesk_server_plugins/common/callback_url.hpp"
#include "vesk_server_plugins/common/sealed_hand_off.hpp"
#include "vesk_core/crypto/random.hpp"
#include "vesk_server_plugins/github/constant.hpp"
#include "vesk_server_plugins/github/helper/common.hpp"
#include "vesk_server_plugins/github/helper/search_fan_out.hpp"
#include "vesk_server_plugins/github/helper/token_digest.hpp"
#include "vesk_server_plugins/github/http/addresses.hpp"
#include "vesk_server_plugins/github/requests/common.hpp"
#include "vesk_server_plugins/github/tasks/search_issues_task.hpp"
#include "vesk_server_plugins/github/tasks/search_pull_requests_task.hpp"

namespace vesk_server_plugins::github::helper {

using vesk_core::Json;
namespace issues_task = tasks::search_issues_task;
namespace pulls_task = tasks::search_pull_requests_task;

namespace {

// The repositories named, or all of the default organisation's (only their names kept), and
// the text of the limit that stopped that listing, if one did.
OrganizationRepositoryNames resolve_search_repositories(const auth::AuthenticationScheme& auth_scheme,
                                                        const vesk_core::ConfigService& config,
                                                        const std::optional<std::vector<std::string>>& repositories) {
    OrganizationRepositoryNames resolved;
    // An absent list and an empty one differ: absent takes the organisation's repositories, while
    // a present list goes through resolve_repositories and never starts a listing.
    if (!repositories) {
        resolve_repositories(repositories);  // logs that the organisation's are taken
        resolved = get_organization_repository_names(auth_scheme, http::GithubAddresses::from_config(config),
                                                     constant::DEFAULT_OWNER);
    } else {
        resolved.names = resolve_repositories(repositories);
    }
    // Also reached when a limit stopped the listing before it gave a first name; `stopped` is then
    // lost, as the exception carries this text alone.
    if (resolved.names.empty()) throw vesk_core::ValueError("No repositories specified or could be resolved");
    return resolved;
}

// Keeps absent and empty apart for the task: no list becomes null, an empty list becomes [].
Json optional_list(const std::optional<std::vector<std::string>>& list) { return list ? Json(*list) : Json(nullptr); }

// The per-repository results of a search when every one is cached, else nothing; any
// failure counts as a miss.
template <class KeyOf, class DetailsKeyOf>
std::optional<Json> cached_results(const vesk_core::cache::CacheService& cache, const std::vector<std::string>& repositories,
                                   bool require_project_details, const KeyOf& key_of, const DetailsKeyOf& details_key_of) {
    try {
        Json results = Json::array();
        for (const auto& repository : repositories) {
            const auto items = cache.get(key_of(repository));
            // One miss ends the lookup, and the caller then fetches all repositories again,
            // including those already found here. With three repositories and the second missing,
            // the third is not looked up.
            if (!items) return std::nullopt;
            Json decoded = common::deserialize_cache_data(*items);
            // A null after decoding counts as a miss, while an empty list is a valid cached result
            // for a repository without matches.
            if (decoded.is_null()) return std::nullopt;
            // Kept for the call as a fetch's walk keeps what it reads.
            vesk_core::threading::keep_call_bytes(vesk_core::helpers::json_tree_bytes(decoded), "GitHub");
            // Without project details the slot stays an empty object and their cache is not read,
            // so missing details cannot cause a miss.
            Json details = Json::object();
            if (require_project_details) {
                const auto stored = cache.get(details_key_of(repository));
                if (!stored) return std::nullopt;
                details = common::deserialize_cache_data(*stored);
                if (details.is_null()) return std::nullopt;
                // Any empty value, such as [], becomes {}, so the aggregation sees the same form
                // as when no details were asked for.
                if (details.empty()) details = Json::object();
            }
            // The tuple is [repository, items, details, error]; the error is null here because a
            // cached result has not failed. The cached road gives these straight to the
            // aggregation in place of fetch results, so the order of the four must match what it
            // reads.
            results.push_back(Json::array({repository, std::move(decoded), std::move(details), nullptr}));
        }
        return results;
    } catch (const std::exception&) {
        if (vesk_core::threading::call_stopped()) throw;  // a limit's stop is no cache miss
        return std::nullopt;
    }
}

// Splits the aggregation's payload into the answer's two halves. A payload that is not an object,
// or lacks a member, gives [] for the data and null for the meta instead of throwing. It takes the
// payload by value so that large lists are moved, not copied.
std::pair<Json, Json> payload_pair(Json payload) {
    Json data = payload.is_object() && payload.contains("data") ? std::move(payload["data"]) : Json::array();
    Json meta = payload.is_object() && payload.contains("meta") ? std::move(payload["meta"]) : Json(nullptr);
    return {std::move(data), std::move(meta)};
}

// The search fields the caller chose: `fields`, else those its response_fields name.
template <class Field>
std::optional<std::vector<Field>> chosen_search_fields(const std::optional<std::vector<Field>>& fields,
                                                       const std::optional<std::vector<std::string>>& response_fields) {
    // Non-empty `fields` win over response_fields. With neither usable, `fields` goes back as it
    // came, absent or empty, and the resolve functions then put in the defaults.
    if ((fields && !fields->empty()) || !response_fields || response_fields->empty()) return fields;
    std::vector<Field> named;
    for (const auto& name : *response_fields) {
        // Names that match no field are skipped: for pull requests, "title" and "user.login" give
        // title alone, to which the resolve step adds url.
        if (const auto field = handler::model::enum_from_text<Field>(name)) named.push_back(*field);
    }
    // If no name matched, this list is empty and not absent; the resolve functions treat both
    // alike and use the defaults.
    return named;
}

// A fresh key for each call: two calls in one microsecond must not share (and the first
// finisher delete) one hand-off entry.
std::string dispatch_moment() { return tasks::dispatch_time_text() + "." + vesk_core::crypto::random_uuid(); }

}  // namespace

// The result is never without URL when the caller chose fields: it is appended at the end if
// missing, and a URL already chosen keeps its place and is not doubled.
std::vector<issues_task::IssueFields> resolve_search_issues_fields(
    const std::optional<std::vector<issues_task::IssueFields>>& fields) {
    if (!fields || fields->empty()) return {issues_task::CORE_FIELDS.begin(), issues_task::CORE_FIELDS.end()};
    auto out = *fields;
    if (std::find(out.begin(), out.end(), issues_task::IssueFields::URL) == out.end()) out.push_back(issues_task::IssueFields::URL);
    return out;
}

// For example {TITLE} becomes {TITLE, URL}, and {URL, TITLE} stays as it is. Absent and empty
// lists both give the three defaults.
std::vector<pulls_task::PullRequestFields> resolve_search_pull_request_fields(
    const std::optional<std::vector<pulls_task::PullRequestFields>>& fields) {
    using F = pulls_task::PullRequestFields;
    if (!fields || fields->empty()) return {F::NUMBER, F::TITLE, F::URL};
    auto out = *fields;
    if (std::find(out.begin(), out.end(), F::URL) == out.end()) out.push_back(F::URL);
    return out;
}

// Answers a pair of data and meta when the work ran in this call, and nothing once a chord was
// queued. The repository listing may itself call GitHub, so even a fully cached search can cost
// requests when no repositories were named.
SearchAnswer search_issues(const auth::AuthenticationScheme& auth_scheme, const vesk_core::cache::CacheService& cache,
                           const vesk_core::ConfigService& config, const requests::SearchIssuesRequest& request) {
    common::validate_optional_callback_urls(request.callback_urls);
    const std::string token = auth_scheme.get_token();
    const std::string digest = token_digest(token);
    issues_task::IssueSearchParameters parameters;
    parameters.sort = request.sort.value_or(issues_task::IssueOrderBy::UPDATED);
    parameters.direction = request.direction.value_or(model::Direction::DESC);
    // Read as the body was checked, so a date the body let through never fails here.
    parameters.since = requests::read_optional_github_date(request.since);
    parameters.until = requests::read_optional_github_date(request.until);
    auto listed = resolve_search_repositories(auth_scheme, config, request.repositories);
    // A reference into `listed`, which the cut further down shortens in place. The memory
    // estimate, the fetches and the failure hook therefore all see the same shortened list.
    auto& repositories = listed.names;
    parameters.state = request.state;
    parameters.creator = request.creator;
    parameters.labels = request.labels;
    parameters.assignee = request.assignee;
    parameters.milestone = request.milestone;
    // Built once and used for the cache keys, the fetches and the aggregation. A value that
    // differed between them would make later lookups miss.
    const Json github_query = issues_task::build_search_issue_parameters(parameters);
    const auto fields = resolve_search_issues_fields(chosen_search_fields(request.fields_, request.response_fields));
    // Decides three things together: whether cached details are needed, whether a fetch is told to
    // get them, and how many requests it is counted for.
    const bool project_details =
        std::find(fields.begin(), fields.end(), issues_task::IssueFields::PROJECT_DETAILS) != fields.end();
    const Json fields_json = issues_task::issue_fields_json(fields);
    const Json callback_urls = optional_list(request.callback_urls);
    const auto app = vesk_core::tasks::TaskRegistry::instance().current_app();

    // A stopped listing skips the cache, because the cached road passes the parameters without a
    // cut notice and the caller would not learn that the list is incomplete.
    if (listed.stopped.empty()) {
        if (auto cached = cached_results(
                cache, repositories, project_details,
                [&](const std::string& repository) { return issues_task::create_search_issue_key(digest, repository, github_query); },
                [&](const std::string& repository) { return issues_task::create_search_issue_project_details_key(digest, repository); })) {
            return payload_pair(app->apply(issues_task::process_repo_issues_signature(
                std::move(*cached), fields_json, github_query, request.summarize, callback_urls)));
        }
    }
    // Project details add one request per repository to the least a fetch needs.
    const std::size_t requests_each = kSearchFetchRequests + (project_details ? 1 : 0);
    // The notice about the cut goes to the aggregation alone. The fetches keep the plain
    // github_query, the same value the cache lookup builds its keys from.
    const Json process_parameters =
        search_parameters_with_cut(github_query, cut_search_fan_out(repositories, requests_each, listed.stopped));
    const std::string auth_key = issues_task::create_search_issue_auth_key(digest, dispatch_moment());
    // Stored before either road is taken, since the fetches run in this call get the same auth_key
    // as those sent to a worker.
    tasks::save_search_token(cache, config, auth_key, token, std::chrono::seconds(constant::GITHUB_ISSUES_DEFAULT_TTL));
    vesk_core::threading::HeldBytes fan_out;
    // The estimate is charged before the signatures are built, so a fan-out too large for the call
    // can be refused before its memory is taken.
    fan_out.add(search_fan_out_bytes(repositories, github_query, auth_key, digest), "GitHub");
    std::vector<vesk_core::tasks::Signature> fetches;
    fetches.reserve(repositories.size());
    for (const auto& repository : repositories) {
        fetches.push_back(issues_task::fetch_repo_issues_signature(auth_key, digest, repository, github_query, project_details));
    }
    // With no room for a single fetch the list is empty; no chord is queued then, and the
    // aggregation below runs here on an empty result list, still carrying the cut notice.
    if (!fetches.empty() && background_task::is_worker_available(*app)) {
        common::dispatch_with_hand_off(cache, auth_key, [&] {
            app->chord(fetches,
                       issues_task::process_repo_issues_signature(fields_json, process_parameters, request.summarize,
                                                                  callback_urls),
                       issues_task::report_search_issues_failure_signature(repositories, fields_json, callback_urls));
        });
        return std::nullopt;
    }
    Json results = Json::array();
    // The fetches run one after another, so the results keep the order of the repositories. Each
    // signature is moved into its run and must not be used again.
    for (auto& fetch : fetches) results.push_back(app->apply(std::move(fetch)));
    // Drops the used signatures before the aggregation takes its own memory.
    fetches.clear();
    return payload_pair(app->apply(issues_task::process_repo_issues_signature(
        std::move(results), fields_json, process_parameters, request.summarize, callback_urls)));
}

// Follows the same roads as search_issues, but checks the dates before it reads the token or lists
// repositories.
SearchAnswer search_pull_requests(const auth::AuthenticationScheme& auth_scheme,
                                  const vesk_core::cache::CacheService& cache, const vesk_core::ConfigService& config,
                                  const requests::SearchPullRequestsRequest& request) {
    // The aggregation would refuse it only after the fetches ran (or on a worker, where
    // nobody hears of it): refuse before anything is written or queued.
    common::validate_optional_callback_urls(request.callback_urls);
    // Tests that `merged` is present, not that it is true: merged = false without a `since` is
    // refused as well.
    if (request.merged.has_value() && (!request.since || request.since->empty())) {
        throw vesk_core::ValueError(pulls_task::MERGED_NEEDS_SINCE);
    }
    // Called for the check alone; the results are dropped, and the parameters below take the
    // request's own date values.
    requests::read_optional_github_date(request.since);
    requests::read_optional_github_date(request.until);
    const std::string token = auth_scheme.get_token();
    const std::string digest = token_digest(token);
    auto listed = resolve_search_repositories(auth_scheme, config, request.repositories);
    auto& repositories = listed.names;
    pulls_task::PullRequestSearchParameters parameters;
    parameters.merged = request.merged;
    parameters.draft = request.draft;
    parameters.author = request.author;
    parameters.labels = request.labels;
    parameters.since = request.since;
    parameters.until = request.until;
    parameters.state = request.state;
    // merged = true overrides the sort the caller asked for. With false or absent, request.sort
    // passes through and may stay empty.
    parameters.sort = request.merged.value_or(false) ? std::optional(pulls_task::PrOrderBy::UPDATED) : request.sort;
    parameters.direction = request.direction.value_or(model::Direction::DESC);
    const Json search_parameters = pulls_task::build_search_pull_request_parameters(parameters);
    const auto fields =
        resolve_search_pull_request_fields(chosen_search_fields(request.fields_, request.response_fields));
    const bool project_details =
        std::find(fields.begin(), fields.end(), pulls_task::PullRequestFields::PROJECT_DETAILS) != fields.end();
    const Json fields_json = pulls_task::pull_request_fields_json(fields);
    const Json callback_urls = optional_list(request.callback_urls);
    const bool summarize = request.summarize.value_or(false);
    const auto app = vesk_core::tasks::TaskRegistry::instance().current_app();

    // The same rule as for issues: an incomplete listing must reach the code that writes the cut
    // notice.
    if (listed.stopped.empty()) {
        if (auto cached = cached_results(
                cache, repositories, project_details,
                [&](const std::string& repository) {
                    return pulls_task::create_search_pull_request_key(digest, repository, search_parameters);
                },
                [&](const std::string& repository) {
                    return pulls_task::create_search_pull_request_project_details_key(digest, repository);
                })) {
            return payload_pair(app->apply(pulls_task::process_repo_pull_requests_signature(
                std::move(*cached), fields_json, search_parameters, summarize, callback_urls)));
        }
    }
    const std::size_t requests_each = kSearchFetchRequests + (project_details ? 1 : 0);
    // Shortens `repositories` as a side effect, so it must stay ahead of the estimate and the
    // fetch loop.
    const Json process_parameters =
        search_parameters_with_cut(search_parameters, cut_search_fan_out(repositories, requests_each, listed.stopped));
    const std::string auth_key = pulls_task::create_search_pr_auth_key(digest, dispatch_moment());
    // The lifetime here is the pull-request constant, separate from the one the issue search uses.
    tasks::save_search_token(cache, config, auth_key, token,
                             std::chrono::seconds(constant::GITHUB_PULL_REQUESTS_DEFAULT_TTL));
    vesk_core::threading::HeldBytes fan_out;
    fan_out.add(search_fan_out_bytes(repositories, search_parameters, auth_key, digest), "GitHub");
    std::vector<vesk_core::tasks::Signature> fetches;
    fetches.reserve(repositories.size());
    for (const auto& repository : repositories) {
        fetches.push_back(
            pulls_task::fetch_repo_pull_requests_signature(auth_key, digest, repository, search_parameters, project_details));
    }
    if (!fetches.empty() && background_task::is_worker_available(*app)) {
        common::dispatch_with_hand_off(cache, auth_key, [&] {
            // The fetches are passed without a move, and the failure hook gets the repositories
            // left after the cut, those that a fetch was made for.
            app->chord(fetches,
                       pulls_task::process_repo_pull_requests_signature(fields_json, process_parameters, summarize,
                                                                        callback_urls),
                       pulls_task::report_search_pull_requests_failure_signature(repositories, fields_json, callback_urls));
        });
        return std::nullopt;
    }
    Json results = Json::array();
    for (auto& fetch : fetches) results.push_back(app->apply(std::move(fetch)));
    fetches.clear();
    // Here `results` holds one entry per fetch, in repository order, as the cached road's array
    // does.
    return payload_pair(app->apply(pulls_task::process_repo_pull_requests_signature(
        std::move(results), fields_json, process_parameters, summarize, callback_urls)));
}

}  // namespace vesk_server_plugins::github::helper
