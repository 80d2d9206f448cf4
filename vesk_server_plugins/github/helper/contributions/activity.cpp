#include "vesk_server_plugins/github/helper/contributions/activity.hpp"

#include <exception>

#include "vesk_core/exception.hpp"
#include "vesk_core/log/log.hpp"
#include "vesk_core/log/log_text.hpp"
#include "vesk_core/redaction/outside_text.hpp"
#include "vesk_core/threading/call_budget.hpp"
#include "vesk_server_plugins/github/helper/contributions/matching.hpp"
#include "vesk_server_plugins/github/http/github_error.hpp"

namespace vesk_server_plugins::github::helper::contributions {

using handler::model::DateTime;
using vesk_core::Json;

namespace {

bool is_before_date_range(const std::optional<DateTime>& date, const std::optional<DateTime>& since) {
    return date && since && date->unix_micros() < since->unix_micros();
}

std::int64_t count_if_merged_in_range(const Json& pr, const std::optional<DateTime>& since,
                                      const std::optional<DateTime>& until) {
    if (!pr.contains("pull_request") || !pr["pull_request"].is_object()) return 0;
    const Json& part = pr["pull_request"];
    if (!part.contains("merged_at")) return 0;
    return is_in_date_range(parse_github_datetime(part["merged_at"]), since, until) ? 1 : 0;
}

std::pair<std::int64_t, std::int64_t> process_single_pr(const Json& pr, const std::optional<DateTime>& since,
                                                        const std::optional<DateTime>& until) {
    const auto created = parse_github_datetime(pr.contains("created_at") ? pr["created_at"] : Json());
    return {is_in_date_range(created, since, until) ? 1 : 0, count_if_merged_in_range(pr, since, until)};
}

}  // namespace

std::optional<DateTime> parse_github_datetime(const Json& value) {
    if (value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty())) return std::nullopt;
    if (!value.is_string()) {
        vesk_core::log::root().warn("Failed to parse GitHub datetime: {}. Error: not a text",
                                    vesk_core::redaction::relayed_outside_text(value.dump()));
        return std::nullopt;
    }
    std::string text = value.get<std::string>();
    if (!text.empty() && text.back() == 'Z') {
        for (std::size_t at = text.find('Z'); at != std::string::npos; at = text.find('Z', at)) text.replace(at, 1, "+00:00");
    }
    if (auto parsed = DateTime::parse_iso8601(text)) return parsed;
    vesk_core::log::root().warn("Failed to parse GitHub datetime: {}. Error: not an ISO 8601 date-time",
                                vesk_core::redaction::relayed_outside_text(text));
    return std::nullopt;
}

bool is_in_date_range(const std::optional<DateTime>& date, const std::optional<DateTime>& since,
                      const std::optional<DateTime>& until) {
    if (!date || !since || !until) return false;
    const auto at = date->unix_micros();
    return since->unix_micros() <= at && at <= until->unix_micros();
}

std::int64_t get_commit_count(const GithubRestClient& client, const std::string& repo_name, ActivityContext& context) {
    auto& log = vesk_core::log::root();
    try {
        const auto count = client.commit_total(repo_name, context.username, *context.since_date, *context.until_date);
        log.info("Found {} commits in {} using totalCount", count, repo_name);
        context.update_counts("Commit", count, repo_name);
        return count;
    } catch (const http::GithubApiError& error) {
        if (error.github_status() == HTTP_CONFLICT &&
            error.github_message().find("Git Repository is empty") != std::string::npos) {
            log.info("Repository {} is empty, skipping commits", repo_name);
        } else if (error.github_status() == HTTP_NOT_FOUND) {
            log.info("Repository {} not found, skipping commits", repo_name);
        } else {
            log.warn("Error getting commits from {}: {}", repo_name, vesk_core::log::log_text_of(error));
        }
        return 0;
    }
}

std::pair<std::int64_t, std::int64_t> get_pr_metrics(const GithubRestClient& client, const std::string& repo_name,
                                                     ActivityContext& context) {
    auto& log = vesk_core::log::root();
    std::int64_t created = 0;
    std::int64_t merged = 0;
    try {
        const std::string query = "repo:" + repo_name + " author:" + context.username + " is:pr sort:updated-desc";
        log.info("PR metrics query: {}", query);
        Json prs = Json::array();
        try {
            prs = client.search_all(query).items;
        } catch (const vesk_core::OutsideAnswerError&) {
            throw;
        } catch (const std::exception&) {
            vesk_core::threading::rethrow_server_stop();
            // A failed search counts as one without results.
        }
        for (const auto& pr : prs) {
            const auto [one_created, one_merged] = process_single_pr(pr, context.since_date, context.until_date);
            created += one_created;
            merged += one_merged;
            const auto updated = parse_github_datetime(pr.contains("updated_at") ? pr["updated_at"] : Json());
            if (is_before_date_range(updated, context.since_date)) break;
        }
        log.info("Found {} PRs created and {} PRs merged in {} for {}", created, merged, repo_name, context.username);
    } catch (const vesk_core::OutsideAnswerError&) {
        throw;
    } catch (const std::exception& error) {
        vesk_core::threading::rethrow_server_stop();
        log.error("Error getting PR metrics for {} in {}: {}", context.username, repo_name, vesk_core::log::log_text_of(error));
    }
    context.update_counts("PullRequest", created, repo_name);
    context.update_counts("PullRequestMerged", merged, repo_name);
    return {created, merged};
}

std::int64_t get_issue_count(const GithubRestClient& client, const std::string& repo_name, ActivityContext& context) {
    auto& log = vesk_core::log::root();
    std::string query = "repo:" + repo_name + " author:" + context.username + " is:issue";
    if (context.since_date) query += " created:>=" + calendar_date(*context.since_date);
    if (context.until_date) query += " created:<=" + calendar_date(*context.until_date);
    log.info("Issue search query for {}: {}", repo_name, query);
    try {
        const auto result = client.search_all(query);
        const auto count = static_cast<std::int64_t>(result.items.size());
        log.info("Found {} filtered issues created in {} (total: {})", count, repo_name, result.total_count);
        context.update_counts("Issue", count, repo_name);
        return count;
    } catch (const vesk_core::OutsideAnswerError&) {
        throw;
    } catch (const std::exception& error) {
        vesk_core::threading::rethrow_server_stop();
        log.warn("Error counting issues in {}: {}", repo_name, vesk_core::log::log_text_of(error));
        return 0;
    }
}

ActivityCounts get_user_activity_counts(const GithubRestClient& client, const std::string& username,
                                        const DateTime& since, const DateTime& until,
                                        const std::vector<Json>& repositories) {
    auto& log = vesk_core::log::root();
    ActivityContext context;
    context.username = username;
    context.since_date = since;
    context.until_date = until;
    log.info("Checking {} repositories for user activity", repositories.size());
    for (const auto& repository : repositories) {
        const std::string& full_name = github_text(repository, "repository", "full_name");
        try {
            get_commit_count(client, full_name, context);
            get_pr_metrics(client, full_name, context);
            get_issue_count(client, full_name, context);
        } catch (const vesk_core::OutsideAnswerError&) {
            throw;
        } catch (const std::exception& error) {
            vesk_core::threading::rethrow_server_stop();
            log.error("Error processing repository {}: {}", full_name, vesk_core::log::log_text_of(error));
        }
    }
    return context.get_counts();
}

}  // namespace vesk_server_plugins::github::helper::contributions
