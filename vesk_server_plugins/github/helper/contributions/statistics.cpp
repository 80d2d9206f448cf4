/*
 * Works out which users a statistics request means, runs one contributions query for each and
 * reduces the returned JSON to totals per kind. The same list of kinds drives both the query and
 * the summing in statistics_of, so what is asked for is what gets counted. Nothing is caught here:
 * an exception for one user also discards the results already gathered for the others.
 */
#include "vesk_server_plugins/github/helper/contributions/statistics.hpp"

#include <algorithm>

#include "vesk_core/exception.hpp"
#include "vesk_server_plugins/github/helper/contributions/calculators.hpp"
#include "vesk_server_plugins/github/helper/organization.hpp"

namespace vesk_server_plugins::github::helper::contributions {

using vesk_core::Json;

namespace {

// Null and empty text count alike, so an organization of "" is treated as not given.
bool is_empty(const std::optional<std::string>& value) { return !value || value->empty(); }

// The value holds either one login or a list of them. An empty text and an empty list both count
// as no user; the entries of a list are not looked into.
bool is_empty(const std::optional<Usernames>& value) {
    if (!value) return true;
    if (const auto* text = std::get_if<std::string>(&*value)) return text->empty();
    return std::get<std::vector<std::string>>(*value).empty();
}

// Null and an empty list both select the four kinds below.
std::vector<gql::FragmentTypes> kinds_of(const std::optional<std::vector<gql::FragmentTypes>>& statistics) {
    if (statistics && !statistics->empty()) return *statistics;
    return {gql::FragmentTypes::COMMIT, gql::FragmentTypes::ISSUE, gql::FragmentTypes::PULL_REQUEST,
            gql::FragmentTypes::PULL_REQUEST_REVIEW};
}

// The contributions query reads both ends as dates; without one it has nothing to ask.
const std::string& required_date(const std::optional<std::string>& value, const char* field, const char* what) {
    if (!value) {
        throw vesk_core::ValueError(std::string(field) + " is required: the " + what +
                                    " date of the period (YYYY-MM-DD or an ISO 8601 date-time).");
    }
    // The reference points into the caller's optional, so it is valid only as long as the request
    // object lives and is left unchanged.
    return *value;
}

UserContributionStats statistics_of(const Json& contributions, const std::vector<gql::FragmentTypes>& kinds) {
    UserContributionStats stats;
    for (const auto kind : kinds) {
        const std::string key(gql::to_string(kind));
        // A kind missing from the answer is summed as an empty list, so its field is still set by
        // the calculator. The conditional yields a temporary, which the const reference keeps
        // alive until the end of this pass.
        const Json& entries = contributions.contains(key) ? contributions[key] : Json::array();
        // Fields of kinds that were not requested keep the record's defaults.
        switch (kind) {
            case gql::FragmentTypes::COMMIT: stats.commits_stats = calculate_commit_aggregate(entries); break;
            case gql::FragmentTypes::ISSUE: stats.issues_stats = calculate_issue_aggregate(entries); break;
            case gql::FragmentTypes::PULL_REQUEST: stats.prs_stats = calculate_pull_request_aggregate(entries); break;
            case gql::FragmentTypes::PULL_REQUEST_REVIEW:
                stats.pr_reviews_stats = calculate_pull_request_review_aggregate(entries);
                break;
        }
    }
    return stats;
}

}  // namespace

UserStatistics get_user_statistics(const auth::AuthenticationScheme& auth_scheme,
                                   const vesk_core::cache::CacheService& cache_service,
                                   const http::GithubAddresses& addresses, const requests::StatisticsRequest& query,
                                   const OrganizationMembers& organization_members) {
    const auto kinds = kinds_of(query.statistics);
    const bool has_organization = !is_empty(query.organization);
    if (is_empty(query.username) && !has_organization) {
        throw vesk_core::ValueError("Either username or organization must be provided");
    }
    const std::string& since = required_date(query.since, "since", "start");
    const std::string& until = required_date(query.until, "until", "end");

    std::vector<std::string> users;
    // The member list is fetched only when no username is given; with both, the username picks the
    // users and the organization only supplies the id passed to the query. In the other two
    // branches the username is known to be set, because the check above refuses a request with
    // neither.
    if (has_organization && is_empty(query.username)) {
        users = organization_members(*query.organization);
    } else if (const auto* login = std::get_if<std::string>(&*query.username)) {
        users = {*login};
    } else {
        users = std::get<std::vector<std::string>>(*query.username);
    }
    std::optional<std::string> organization_id;
    if (has_organization) {
        // Looked up once before the loop and shared by all users; without an organization the id
        // stays absent.
        organization_id = get_organization_node_id_from_name(auth_scheme, cache_service, *query.organization, addresses);
    }

    UserStatistics result;
    for (const auto& login : users) {
        const Json contributions = gql::get_user_contributions(auth_scheme, cache_service, addresses, login, since,
                                                               until, kinds, organization_id);
        auto stats = statistics_of(contributions, kinds);
        // A repeated login is queried again and its newer statistics replace the earlier ones in
        // place: a, b, a gives the entries a, b, with a's figures from the third query. Logins are
        // compared exactly, so a different letter case makes a separate entry.
        const auto earlier = std::find_if(result.begin(), result.end(), [&](const auto& entry) { return entry.first == login; });
        if (earlier != result.end()) {
            earlier->second = std::move(stats);
        } else {
            result.emplace_back(login, std::move(stats));
        }
    }
    return result;
}

}  // namespace vesk_server_plugins::github::helper::contributions
