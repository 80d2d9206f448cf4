#pragma once
// One page of a repository's pull requests, or one pull request, read straight from GitHub's
// answer text into its records, as issue_page_tape.hpp reads issues: the fragments' reading rules and the
// model layer's checks on the exact JSON types, and for anything else (GraphQL errors, a
// lax form, a record that cannot be read, a text the tape reads otherwise than
// Json::parse) nothing, so the caller reads the answer as a tree (pull_request_page_of).
// The records are read by their field tables (record_tape.hpp), the issues a pull request
// closes included.
#include <cstdint>
#include <optional>

#include "vesk_core/host_fwd.hpp"
#include "vesk_server_plugins/github/gql/pull_request.hpp"

namespace vesk_server_plugins::github::gql {

// The page of the answer to the pull request list query (data.repository.pullRequests), or
// nothing.
std::optional<PullRequestPage> read_pull_request_page(const vesk_core::http_client::HttpResponse& response,
                                                      std::int64_t per_page);

// The pull request of the answer to the one-pull-request query (data.repository.pullRequest)
// by the same rules: the record, no record (null, empty or missing), or nothing when the
// answer is the tree's to read (pull_request_of_answer).
std::optional<std::optional<GQLPullRequest>> read_pull_request(const vesk_core::http_client::HttpResponse& response);

}  // namespace vesk_server_plugins::github::gql
