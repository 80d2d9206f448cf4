#include "vesk_server_plugins/github/helper/contributions/calculators.hpp"

#include <string>

#include "vesk_server_plugins/github/helper/checked_count.hpp"
#include "vesk_server_plugins/github/http/answer_error.hpp"

namespace vesk_server_plugins::github::helper::contributions {

using vesk_core::Json;

namespace {

constexpr const char* kContributions = "contributions";

const Json& required_member(const Json& object, const char* key) {
    if (!object.is_object() || !object.contains(key)) throw http::GithubAnswerError(kContributions, key, "missing");
    return object[key];
}

std::string repository_of(const Json& entry) {
    const Json& value = required_member(entry, "repository");
    if (!value.is_string()) throw http::GithubAnswerError(kContributions, "repository", "not a text");
    return value.get<std::string>();
}

std::int64_t integer_member(const Json& object, const char* key) {
    const Json& value = required_member(object, key);
    if (!value.is_number_integer()) throw http::GithubAnswerError(kContributions, key, "not an integer");
    return value.get<std::int64_t>();
}

std::string state_of(const Json& item, const char* key = "state") {
    const Json& value = required_member(item, key);
    return value.is_string() ? value.get<std::string>() : std::string();
}

// The items of an entry: none when "additional_data" is absent, null or empty.
const Json& items_of(const Json& entry) {
    static const Json none = Json::array();
    if (!entry.contains("additional_data") || !entry["additional_data"].is_array()) return none;
    return entry["additional_data"];
}

// The three common fields, the kind's own walk over each entry filling `record`.
template <class Aggregate, class Entry, class Walk>
Aggregate aggregate(const Json& user_contributions, Walk walk) {
    Aggregate result;
    if (!user_contributions.is_array()) return result;
    for (const Json& entry : user_contributions) {
        Entry record;
        record.repository = repository_of(entry);
        record.count = integer_member(entry, "total_count");
        walk(entry, record);
        add_github_count(result.total_contributions, record.count, "contribution totals");
        result.breakdown.push_back(std::move(record));
    }
    result.total_repositories = static_cast<std::int64_t>(result.breakdown.size());
    return result;
}

}  // namespace

UserCommitContributionAggregate calculate_commit_aggregate(const Json& user_contributions) {
    return aggregate<UserCommitContributionAggregate, UserCommitContribution>(
        user_contributions, [](const Json&, UserCommitContribution&) {});
}

UserIssueContributionAggregate calculate_issue_aggregate(const Json& user_contributions) {
    auto result = aggregate<UserIssueContributionAggregate, UserIssueContribution>(
        user_contributions, [](const Json& entry, UserIssueContribution& record) {
            for (const Json& item : items_of(entry)) {
                const std::string state = state_of(item);
                if (state == "CLOSED") {
                    ++record.count_closed;
                    const std::string reason = state_of(item, "state_reason");
                    if (reason == "COMPLETED") {
                        ++record.count_completed;
                    } else if (reason == "NOT_PLANNED") {
                        ++record.count_not_planned;
                    } else if (reason == STATE_REASON_DUPLICATE) {
                        ++record.count_duplicated;
                    }
                } else if (state == "OPEN") {
                    ++record.count_open;
                }
                record.issue_numbers.push_back(integer_member(item, "number"));
            }
        });
    for (const auto& record : result.breakdown) {
        result.total_open_issues += record.count_open;
        result.total_closed_issues += record.count_closed;
        result.total_duplicated_issues += record.count_duplicated;
        result.total_completed_issues += record.count_completed;
        result.total_not_planned_issues += record.count_not_planned;
    }
    return result;
}

UserPullRequestContributionAggregate calculate_pull_request_aggregate(const Json& user_contributions) {
    auto result = aggregate<UserPullRequestContributionAggregate, UserPullRequestContribution>(
        user_contributions, [](const Json& entry, UserPullRequestContribution& record) {
            for (const Json& item : items_of(entry)) {
                const std::string state = state_of(item);
                if (state == "CLOSED") {
                    ++record.count_closed;
                } else if (state == "OPEN") {
                    ++record.count_open;
                } else if (state == "MERGED") {
                    ++record.count_merged;
                }
                record.pull_request_numbers.push_back(integer_member(item, "number"));
            }
        });
    for (const auto& record : result.breakdown) {
        result.total_open_pull_requests += record.count_open;
        result.total_closed_pull_requests += record.count_closed;
        result.total_merged_pull_requests += record.count_merged;
    }
    return result;
}

UserPullRequestReviewContributionAggregate calculate_pull_request_review_aggregate(const Json& user_contributions) {
    auto result = aggregate<UserPullRequestReviewContributionAggregate, UserPullRequestReviewContribution>(
        user_contributions, [](const Json& entry, UserPullRequestReviewContribution& record) {
            for (const Json& item : items_of(entry)) {
                const std::string state = state_of(item);
                if (state == "DISMISSED") {
                    ++record.dismissed_reviews;
                } else if (state == "PENDING") {
                    ++record.pending_reviews;
                } else if (state == "APPROVED") {
                    ++record.approvals;
                } else if (state == "CHANGES_REQUESTED") {
                    ++record.rejections;
                }
                add_github_count(record.comments, integer_member(item, "comments"), "review comment totals");
                record.pull_request_numbers.push_back(integer_member(item, "number"));
            }
        });
    for (const auto& record : result.breakdown) {
        add_github_count(result.total_comments, record.comments, "review comment totals");
        result.total_approvals += record.approvals;
        result.total_rejections += record.rejections;
        result.total_dismissed_reviews += record.dismissed_reviews;
        result.total_pending_reviews += record.pending_reviews;
    }
    return result;
}

}  // namespace vesk_server_plugins::github::helper::contributions
