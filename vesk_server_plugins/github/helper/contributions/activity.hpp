#pragma once
// The older search's counts of one login over a set of repositories, one repository after
// another: commits (the listing's total, never walked; an empty or missing repository
// counts 0), pull requests created and merged (one search, most recently updated first,
// the walk ending after the first one updated before the period), and issues created (a
// search by whole days). One repository's failure is logged and the others still count.
// Instants are compared with a zone-less value read as UTC; both ends are included.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/github/helper/contributions/records.hpp"
#include "vesk_server_plugins/github/helper/contributions/rest_client.hpp"

namespace vesk_server_plugins::github::helper::contributions {

using ActivityCounts = std::vector<std::pair<std::string, std::int64_t>>;

ActivityCounts get_user_activity_counts(const GithubRestClient& client, const std::string& username,
                                        const handler::model::DateTime& since, const handler::model::DateTime& until,
                                        const std::vector<vesk_core::Json>& repositories);

std::int64_t get_commit_count(const GithubRestClient& client, const std::string& repo_name, ActivityContext& context);
std::pair<std::int64_t, std::int64_t> get_pr_metrics(const GithubRestClient& client, const std::string& repo_name,
                                                     ActivityContext& context);
std::int64_t get_issue_count(const GithubRestClient& client, const std::string& repo_name, ActivityContext& context);

// A date GitHub sent: null or empty text gives nothing; "Z" reads as "+00:00"; text
// that does not read is logged (warning) and gives nothing.
std::optional<handler::model::DateTime> parse_github_datetime(const vesk_core::Json& value);
bool is_in_date_range(const std::optional<handler::model::DateTime>& date, const std::optional<handler::model::DateTime>& since,
                      const std::optional<handler::model::DateTime>& until);

}  // namespace vesk_server_plugins::github::helper::contributions
