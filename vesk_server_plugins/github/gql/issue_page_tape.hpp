#pragma once
// One page of a repository's issues, or one issue, read straight from GitHub's answer text
// into its records, with no tree of the answer and none of the mapped nodes between them. The
// reader follows the reading rules of the fragments (fragments/base.hpp) and the checks
// the model layer makes, but accepts only the exact JSON types: a text is a string, a
// whole number a 64-bit integer, a flag a boolean. For anything else (GraphQL errors, a
// lax form, a record that cannot be read, a text the tape reads otherwise than
// Json::parse) it gives nothing, and the caller reads the answer as a tree, which gives
// the same records or the error with its text (issue_page_of). The records are read by their
// field tables (record_tape.hpp), nested ones (labels, milestones, closing pull requests)
// included.
#include <cstdint>
#include <optional>

#include "vesk_core/host_fwd.hpp"
#include "vesk_server_plugins/github/gql/issue.hpp"

namespace vesk_server_plugins::github::gql {

// The page of the answer to the issue list query (data.repository.issues), or nothing.
std::optional<IssuePage> read_issue_page(const vesk_core::http_client::HttpResponse& response,
                                         std::int64_t per_page);

// The issue of the answer to the one-issue query (data.repository.issue) by the same rules:
// the record, no record (the issue null, empty or missing), or nothing when the answer is
// the tree's to read (issue_of_answer).
std::optional<std::optional<GQLIssue>> read_issue(const vesk_core::http_client::HttpResponse& response);

}  // namespace vesk_server_plugins::github::gql
