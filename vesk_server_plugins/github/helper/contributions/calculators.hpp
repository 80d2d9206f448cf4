#pragma once
// One user's per-repository entries of one kind, as the contributions query gives them
// ({"repository", "total_count", "additional_data"}), summed into that kind's aggregate.
// Counts come from "total_count" alone; the items only split them by state. States and
// reasons are GitHub's enumeration names, compared exactly. A missing key GitHub always
// sends is GitHub's fault: GithubAnswerError (502) naming it; so are counts that add up
// past what can be held (vesk_core::OutsideAnswerError, 502).
#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/github/helper/contributions/records.hpp"

namespace vesk_server_plugins::github::helper::contributions {

// The reason GitHub gives an issue closed as a duplicate (IssueStateReason), delivered
// only when the query asks for stateReason(enableDuplicate: true).
inline constexpr const char* STATE_REASON_DUPLICATE = "DUPLICATE";

UserCommitContributionAggregate calculate_commit_aggregate(const vesk_core::Json& user_contributions);
UserIssueContributionAggregate calculate_issue_aggregate(const vesk_core::Json& user_contributions);
UserPullRequestContributionAggregate calculate_pull_request_aggregate(const vesk_core::Json& user_contributions);
UserPullRequestReviewContributionAggregate calculate_pull_request_review_aggregate(
    const vesk_core::Json& user_contributions);

}  // namespace vesk_server_plugins::github::helper::contributions
