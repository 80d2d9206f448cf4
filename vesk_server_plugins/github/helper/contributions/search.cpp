/*
 * Turns one contributor search request into a ContributionStats record by chaining lookups against
 * GitHub. The dates, the name and the repository names are checked first; then the name is
 * resolved to a login and the repository objects are fetched. That one repository list and the
 * same two dates feed both the activity counts and the list of active repositories, so the two
 * parts describe the same scope. Date errors and failures of the lookups leave through
 * analysis_error, while not-found errors and the refusals of the name and repository checks reach
 * the caller unwrapped.
 */
#include "vesk_server_plugins/github/helper/contributions/search.hpp"

#include <exception>

#include "vesk_core/exception.hpp"
#include "vesk_core/http_client/url_path.hpp"
#include "vesk_core/log/log.hpp"
#include "vesk_core/log/log_text.hpp"
#include "vesk_server_plugins/github/helper/common.hpp"
#include "vesk_server_plugins/github/helper/contributions/activity.hpp"
#include "vesk_server_plugins/github/helper/contributions/matching.hpp"

namespace vesk_server_plugins::github::helper::contributions {

using handler::model::DateTime;
using vesk_core::Json;

namespace {

constexpr int kBadDate = 400;
constexpr int kFailed = 502;

// Logs when the exception is built, not when it is thrown, and only returns it: call sites must
// write "throw" themselves, once per call.
vesk_core::VeskException analysis_error(const std::string& cause, int status) {
    vesk_core::log::root().error("Error in contributions search: {}", cause);
    return vesk_core::VeskException("Error analyzing contributions: " + cause, status);
}

// Both ends are read before GitHub is asked: a period that is no period costs no call.
DateTime period_end(const std::string& text, const char* field) {
    // Declared outside the try so that the no-value check can stand after it, where this catch
    // cannot wrap its error a second time.
    std::optional<DateTime> value;
    try {
        value = convert_to_datetime(text);
    } catch (const std::exception& error) {
        throw analysis_error(error.what(), kBadDate);
    }
    // The converter may give no value without throwing. This message therefore names the field,
    // while a failed conversion carries the converter's own text.
    if (!value) throw analysis_error(std::string(field) + " is empty: a date is required", kBadDate);
    return *value;
}

}  // namespace

ContributionStats search_contributors(const auth::AuthenticationScheme& auth_scheme,
                                      const http::GithubAddresses& addresses,
                                      const requests::SearchContributorsRequest& request) {
    const auto& repositories = request.repositories;
    const std::string& name = request.name;
    const std::string& since = request.since;
    const std::string& until = request.until;
    auto& log = vesk_core::log::root();
    const GithubRestClient client(auth_scheme, addresses);
    const DateTime since_date = period_end(since, "since");
    const DateTime until_date = period_end(until, "until");
    // The name is looked up as GET users/{name}: one that would call another resource is
    // the caller's mistake, refused before GitHub is asked.
    vesk_core::http_client::path_segment("name", name);
    if (repositories) check_repository_names(*repositories);

    // From here on a std::exception other than not-found becomes a 502, so checks with a status of
    // their own must stay above this block.
    try {
        const auto github_username = lookup_user(client, name);
        if (!github_username) {
            throw vesk_core::NotFoundException("Could not find GitHub user with name, username, or email: " + name +
                                               ". Please check the input and try again.");
        }
        log.info("Resolved input '{}' to GitHub username: {}", name, *github_username);
        const auto repos = get_repository_objects(auth_scheme, addresses, repositories);
        if (repositories && !repositories->empty()) {
            std::string names;
            // Quotes and joins the names for the log: repositories a and b give 'a', 'b'.
            for (const auto& repo : repos) names += (names.empty() ? "'" : ", '") + github_text(repo, "repository", "name") + "'";
            log.info("Analyzing contributions in specified repositories: [{}]", names);
        } else {
            log.info("Analyzing contributions in all QELT-ADMIN organization repositories");
        }
        ContributionStats stats;
        stats.username = *github_username;
        stats.period_start = since_date;
        stats.period_end = until_date;
        const auto counts = get_user_activity_counts(client, *github_username, since_date, until_date, repos);
        for (const auto& [type, count] : counts) {
            // Counts are matched by type text. A type that is missing leaves its total at the
            // record's default, and a type not listed here is ignored.
            if (type == "Commit") stats.total_commits = count;
            if (type == "PullRequest") stats.total_prs_created = count;
            if (type == "PullRequestMerged") stats.total_prs_merged = count;
            if (type == "Issue") stats.total_issues_created = count;
        }
        stats.repositories = get_active_repositories(client, repos, *github_username, since_date, until_date);
        stats.total_repositories = static_cast<std::int64_t>(stats.repositories.size());
        // Set before the profile is read, so a failed request or a missing, non-text or empty name
        // leaves the caller's own input as the display name.
        stats.user_display_name = name;
        // The display name is optional. Without this inner try, a failed profile request would
        // reach the outer handler and throw away the finished counts as a 502.
        try {
            const Json user = client.get_user(*github_username);
            if (user.contains("name") && user["name"].is_string() && !user["name"].get<std::string>().empty()) {
                stats.user_display_name = user["name"].get<std::string>();
            }
        } catch (const std::exception& error) {
            log.warn("Could not fetch user display name: {}", vesk_core::log::log_text_of(error));
        }
        return stats;
    } catch (const vesk_core::NotFoundException&) {
        // Handlers are tried in order, so this one must precede the general one, or an unknown
        // user would be reported as 502 instead of 404.
        throw;
    } catch (const std::exception& error) {
        throw analysis_error(error.what(), kFailed);
    }
}

}  // namespace vesk_server_plugins::github::helper::contributions
