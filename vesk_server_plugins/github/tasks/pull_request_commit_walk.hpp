#pragma once
// The GitHub walk of one repository's commit search: the repository is looked up, then
// every pull request the search finds (at most GitHub's 1000 hits) is fetched and its
// commits listed, page after page. A commit that is the searched author's and whose sha
// the walk has not met yet becomes a whole record (commit_records.hpp) with
// "pr_number", "pr_state" and "repository" set; the pull request met first wins.
//
// A failure of the repository lookup or of the search ends the walk with its error. One
// pull request that cannot be fetched, or a hit whose number or state is of another
// type, is logged and passed over; a failing commit listing keeps the commits taken
// before it. A hit that is no object is GitHub's failure: http::GithubAnswerError (502)
// naming the record and the member.
#include <string>

#include "vesk_server_plugins/auth/scheme_fwd.hpp"
#include "vesk_server_plugins/github/entities/commit.hpp"
#include "vesk_server_plugins/github/http/addresses.hpp"

namespace vesk_server_plugins::github::tasks::get_all_pr_commits_task {

// Walks the pull requests `query` finds in context.repository into
// context.processed_commits and context.commit_sha_set.
void collect_pull_request_commits(const auth::AuthenticationScheme& auth_scheme, const http::GithubAddresses& addresses,
                                  entities::CommitSearchContext& context, const std::string& query);

}  // namespace vesk_server_plugins::github::tasks::get_all_pr_commits_task
