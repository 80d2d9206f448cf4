#pragma once
// The records of the contribution statistics: per-repository contributions of each kind,
// a user's aggregate of one kind, a user's statistics, the older search's totals, and the
// working state of the older search's per-repository counters. Field orders are those of
// the answers; callers may rely on them.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "vesk_server_plugins/handler/model.hpp"
#include "vesk_server_plugins/handler/model/date_time.hpp"

namespace vesk_server_plugins::github::helper::contributions {

namespace m = handler::model;

inline constexpr long HTTP_NOT_FOUND = 404;
inline constexpr long HTTP_CONFLICT = 409;
inline constexpr double SIMILARITY_LOW_THRESHOLD = 0.3;
inline constexpr double SIMILARITY_HIGH_THRESHOLD = 0.9;
inline constexpr double SIMILARITY_USERNAME_THRESHOLD = 0.7;
inline constexpr std::size_t MAX_MATCHES = 10;

struct UserCommitContribution {
    std::string repository;
    std::int64_t count = 0;

    static constexpr const char* model_name = "UserCommitContribution";
    static constexpr const char* model_description = "Model for user repository contribution.";
    static constexpr auto fields = m::fields(
        m::field(&UserCommitContribution::repository, "repository").description("Repository name"),
        m::field(&UserCommitContribution::count, "count").description("Number of contributions"));
};

struct UserIssueContribution {
    std::string repository;
    std::int64_t count = 0;
    std::int64_t count_open = 0;
    std::int64_t count_closed = 0;
    std::int64_t count_duplicated = 0;
    std::int64_t count_completed = 0;
    std::int64_t count_not_planned = 0;
    std::vector<std::int64_t> issue_numbers;

    static constexpr const char* model_name = "UserIssueContribution";
    static constexpr const char* model_description = "Model for user issue contribution.";
    static constexpr auto fields = m::fields(
        m::field(&UserIssueContribution::repository, "repository").description("Repository name"),
        m::field(&UserIssueContribution::count, "count").description("Number of issues"),
        m::field(&UserIssueContribution::count_open, "count_open").description("Number of open issues"),
        m::field(&UserIssueContribution::count_closed, "count_closed").description("Number of closed issues"),
        m::field(&UserIssueContribution::count_duplicated, "count_duplicated").description("Number of duplicated issues"),
        m::field(&UserIssueContribution::count_completed, "count_completed").description("Number of completed issues"),
        m::field(&UserIssueContribution::count_not_planned, "count_not_planned")
            .description("Number of not planned issues"),
        m::field(&UserIssueContribution::issue_numbers, "issue_numbers").description("List of issue numbers"));
};

struct UserPullRequestContribution {
    std::string repository;
    std::int64_t count = 0;
    std::int64_t count_merged = 0;
    std::int64_t count_closed = 0;
    std::int64_t count_open = 0;
    std::vector<std::int64_t> pull_request_numbers;

    static constexpr const char* model_name = "UserPullRequestContribution";
    static constexpr const char* model_description = "Model for user pull request contribution.";
    static constexpr auto fields = m::fields(
        m::field(&UserPullRequestContribution::repository, "repository").description("Repository name"),
        m::field(&UserPullRequestContribution::count, "count").description("Number of pull requests"),
        m::field(&UserPullRequestContribution::count_merged, "count_merged").description("Number of merged pull requests"),
        m::field(&UserPullRequestContribution::count_closed, "count_closed").description("Number of closed pull requests"),
        m::field(&UserPullRequestContribution::count_open, "count_open").description("Number of open pull requests"),
        m::field(&UserPullRequestContribution::pull_request_numbers, "pull_request_numbers")
            .description("List of pull request numbers"));
};

struct UserPullRequestReviewContribution {
    std::string repository;
    std::int64_t count = 0;
    std::int64_t comments = 0;
    std::int64_t approvals = 0;
    std::int64_t rejections = 0;
    std::int64_t dismissed_reviews = 0;
    std::int64_t pending_reviews = 0;
    std::vector<std::int64_t> pull_request_numbers;

    static constexpr const char* model_name = "UserPullRequestReviewContribution";
    static constexpr const char* model_description = "Model for user pull request review contribution.";
    static constexpr auto fields = m::fields(
        m::field(&UserPullRequestReviewContribution::repository, "repository").description("Repository name"),
        m::field(&UserPullRequestReviewContribution::count, "count").description("Number of pull request reviews"),
        m::field(&UserPullRequestReviewContribution::comments, "comments").description("Number of comments"),
        m::field(&UserPullRequestReviewContribution::approvals, "approvals").description("Number of approvals"),
        m::field(&UserPullRequestReviewContribution::rejections, "rejections").description("Number of rejections"),
        m::field(&UserPullRequestReviewContribution::dismissed_reviews, "dismissed_reviews")
            .description("Number of dismissed reviews"),
        m::field(&UserPullRequestReviewContribution::pending_reviews, "pending_reviews")
            .description("Number of pending reviews"),
        m::field(&UserPullRequestReviewContribution::pull_request_numbers, "pull_request_numbers")
            .description("List of pull request numbers"));
};

// The three fields every aggregate begins with, over its kind's per-repository record.
template <class Entry>
struct UserContributionAggregate {
    std::int64_t total_contributions = 0;
    std::int64_t total_repositories = 0;
    std::vector<Entry> breakdown;

    static constexpr const char* model_description = "Model for user contribution.";
    static constexpr auto fields = m::fields(
        m::field(&UserContributionAggregate::total_contributions, "total_contributions")
            .description("Total number of contributions"),
        m::field(&UserContributionAggregate::total_repositories, "total_repositories")
            .description("Total number of repositories"),
        m::field(&UserContributionAggregate::breakdown, "breakdown").description("Breakdown of contributions"));
};

struct UserCommitContributionAggregate : UserContributionAggregate<UserCommitContribution> {
    static constexpr const char* model_name = "UserCommitContributionAggregate";
    static constexpr const char* model_description = "Model for user commit contribution.";
    static constexpr auto fields = m::fields<UserContributionAggregate<UserCommitContribution>>();
};

struct UserIssueContributionAggregate : UserContributionAggregate<UserIssueContribution> {
    std::int64_t total_open_issues = 0;
    std::int64_t total_closed_issues = 0;
    std::int64_t total_duplicated_issues = 0;
    std::int64_t total_completed_issues = 0;
    std::int64_t total_not_planned_issues = 0;

    static constexpr const char* model_name = "UserIssueContributionAggregate";
    static constexpr const char* model_description = "Model for user issue contribution.";
    static constexpr auto fields = m::fields<UserContributionAggregate<UserIssueContribution>>(
        m::field(&UserIssueContributionAggregate::total_open_issues, "total_open_issues")
            .description("Total number of open issues"),
        m::field(&UserIssueContributionAggregate::total_closed_issues, "total_closed_issues")
            .description("Total number of closed issues"),
        m::field(&UserIssueContributionAggregate::total_duplicated_issues, "total_duplicated_issues")
            .description("Total number of duplicated issues"),
        m::field(&UserIssueContributionAggregate::total_completed_issues, "total_completed_issues")
            .description("Total number of completed issues"),
        m::field(&UserIssueContributionAggregate::total_not_planned_issues, "total_not_planned_issues")
            .description("Total number of not planned issues"));
};

struct UserPullRequestContributionAggregate : UserContributionAggregate<UserPullRequestContribution> {
    std::int64_t total_open_pull_requests = 0;
    std::int64_t total_closed_pull_requests = 0;
    std::int64_t total_merged_pull_requests = 0;

    static constexpr const char* model_name = "UserPullRequestContributionAggregate";
    static constexpr const char* model_description = "Model for user pull request contribution.";
    static constexpr auto fields = m::fields<UserContributionAggregate<UserPullRequestContribution>>(
        m::field(&UserPullRequestContributionAggregate::total_open_pull_requests, "total_open_pull_requests")
            .description("Total number of open pull requests"),
        m::field(&UserPullRequestContributionAggregate::total_closed_pull_requests, "total_closed_pull_requests")
            .description("Total number of closed pull requests"),
        m::field(&UserPullRequestContributionAggregate::total_merged_pull_requests, "total_merged_pull_requests")
            .description("Total number of merged pull requests"));
};

struct UserPullRequestReviewContributionAggregate : UserContributionAggregate<UserPullRequestReviewContribution> {
    std::int64_t total_comments = 0;
    std::int64_t total_approvals = 0;
    std::int64_t total_rejections = 0;
    std::int64_t total_dismissed_reviews = 0;
    std::int64_t total_pending_reviews = 0;

    static constexpr const char* model_name = "UserPullRequestReviewContributionAggregate";
    static constexpr const char* model_description = "Model for user pull request review contribution.";
    static constexpr auto fields = m::fields<UserContributionAggregate<UserPullRequestReviewContribution>>(
        m::field(&UserPullRequestReviewContributionAggregate::total_comments, "total_comments")
            .description("Total number of comments"),
        m::field(&UserPullRequestReviewContributionAggregate::total_approvals, "total_approvals")
            .description("Total number of approvals"),
        m::field(&UserPullRequestReviewContributionAggregate::total_rejections, "total_rejections")
            .description("Total number of rejections"),
        m::field(&UserPullRequestReviewContributionAggregate::total_dismissed_reviews, "total_dismissed_reviews")
            .description("Total number of dismissed reviews"),
        m::field(&UserPullRequestReviewContributionAggregate::total_pending_reviews, "total_pending_reviews")
            .description("Total number of pending reviews"));
};

struct UserContributionStats {
    std::optional<UserCommitContributionAggregate> commits_stats;
    std::optional<UserPullRequestContributionAggregate> prs_stats;
    std::optional<UserIssueContributionAggregate> issues_stats;
    std::optional<UserPullRequestReviewContributionAggregate> pr_reviews_stats;

    static constexpr const char* model_name = "UserContributionStats";
    static constexpr const char* model_description = "New Model for contribution statistics.";
    static constexpr auto fields = m::fields(
        m::field(&UserContributionStats::commits_stats, "commits_stats")
            .description("Commit statistics. None if not requested."),
        m::field(&UserContributionStats::prs_stats, "prs_stats")
            .description("Pull request statistics. None if not requested."),
        m::field(&UserContributionStats::issues_stats, "issues_stats")
            .description("Issue statistics. None if not requested."),
        m::field(&UserContributionStats::pr_reviews_stats, "pr_reviews_stats")
            .description("Pull request review statistics. None if not requested."));
};

struct ContributionStats {
    std::string username;
    std::int64_t total_commits = 0;
    std::int64_t total_prs_created = 0;
    std::int64_t total_prs_merged = 0;
    std::int64_t total_issues_created = 0;
    std::vector<std::string> repositories;
    m::DateTime period_start;
    m::DateTime period_end;
    std::int64_t total_repositories = 0;
    std::optional<std::string> user_display_name;

    static constexpr const char* model_name = "ContributionStats";
    static constexpr const char* model_description =
        "Model for contribution statistics.\n\nNote: Not used anymore (except in `search_contributions`). See "
        "UserContributionStats";
    static constexpr auto fields = m::fields(
        m::field(&ContributionStats::username, "username").description("GitHub username"),
        m::field(&ContributionStats::total_commits, "total_commits").default_value(0).description("Total number of commits"),
        m::field(&ContributionStats::total_prs_created, "total_prs_created").default_value(0).description("Total PRs created"),
        m::field(&ContributionStats::total_prs_merged, "total_prs_merged").default_value(0).description("Total PRs merged"),
        m::field(&ContributionStats::total_issues_created, "total_issues_created")
            .default_value(0)
            .description("Total issues created"),
        m::field(&ContributionStats::repositories, "repositories")
            .default_factory([] { return std::vector<std::string>{}; })
            .description("List of repositories contributed to"),
        m::field(&ContributionStats::period_start, "period_start").description("Start of the contribution period"),
        m::field(&ContributionStats::period_end, "period_end").description("End of the contribution period"),
        m::field(&ContributionStats::total_repositories, "total_repositories")
            .default_value(0)
            .description("Total number of repositories contributed to"),
        m::field(&ContributionStats::user_display_name, "user_display_name").description("User's display name"));
};

// The older search's counters of one login and one period, filled one repository after
// another. Only positive counts change anything, so a repository is active exactly when
// something was counted in it.
struct ActivityContext {
    std::string username;
    std::optional<m::DateTime> since_date;
    std::optional<m::DateTime> until_date;
    // The four activity types, in their answer order.
    std::vector<std::pair<std::string, std::int64_t>> activity_counts{
        {"Commit", 0}, {"PullRequest", 0}, {"PullRequestMerged", 0}, {"Issue", 0}};
    std::set<std::string> active_repos;

    // std::out_of_range for a positive count of an unknown type, and
    // vesk_core::OutsideAnswerError (502) for a total past what can be held, both before
    // anything changes.
    void update_counts(const std::string& activity_type, std::int64_t count, const std::string& repo_name);
    // A copy, in the types' order.
    std::vector<std::pair<std::string, std::int64_t>> get_counts() const { return activity_counts; }
    std::int64_t count_of(const std::string& activity_type) const;
};

}  // namespace vesk_server_plugins::github::helper::contributions
