#pragma once
// Issue operations of one repository over REST: read one, list a page with GitHub's own
// filters, create one, and page an issue's comments.
//
// Comments: every comment of the issue, 100 a page until GitHub answers an empty page,
// kept 300 s under build_key("github::issue_comment", "<owner>/<repo>/<number>",
// <token digest>): a private repository's comments answer only the credential that
// read them. force_new fetches anew and rewrites the entry; a cached empty list is a
// miss. The kept comments are those whose created_at and updated_at lie within the
// given bounds (texts compared as they stand, bounds inclusive, "" no bound, a comment
// without the field fails); the page is cut locally and its meta computed from them.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/host_fwd.hpp"
#include "vesk_server_plugins/auth/scheme_fwd.hpp"
#include "vesk_server_plugins/github/entities/issue.hpp"
#include "vesk_server_plugins/github/http/addresses_fwd.hpp"
#include "vesk_server_plugins/github/requests/issue.hpp"
#include "vesk_server_plugins/github/tasks/search_issue_vocabulary.hpp"

namespace vesk_server_plugins::github::helper {

inline constexpr const char* GITHUB_ISSUE_COMMENT_CACHE_KEY = "github::issue_comment";
inline constexpr std::int64_t GITHUB_ISSUE_COMMENT_CACHE_TTL = 300;

entities::Issue get_issue(const std::string& owner, const std::string& repo, std::int64_t issue_number,
                          const auth::AuthenticationScheme& auth_scheme, const http::GithubAddresses& addresses);

struct IssueListFilters {
    std::optional<std::string> milestone;
    std::optional<tasks::search_issues_task::IssueState> state;
    std::optional<std::string> assignee, creator, mentioned, labels, sort, direction, since;
    std::optional<std::int64_t> per_page, page;
};

std::pair<std::vector<entities::Issue>, vesk_core::Json> get_issues(const std::string& owner, const std::string& repo,
                                                                    const auth::AuthenticationScheme& auth_scheme,
                                                                    const http::GithubAddresses& addresses,
                                                                    const IssueListFilters& filters = {});

// The request's issue in its repository (body members title, body, assignees, labels,
// milestone; absent ones left out). GitHub's answer as the Issue record; GitHub's own
// object (logged) when the record cannot be built from it, since the issue exists by
// then and a retry would make a second one.
vesk_core::Json create_issue(const requests::CreateIssueRequest& request, const auth::AuthenticationScheme& auth_scheme,
                             const http::GithubAddresses& addresses);

std::pair<vesk_core::Json, vesk_core::Json> get_issue_comments(const requests::GetIssueCommentsRequest& request,
                                                               const auth::AuthenticationScheme& auth_scheme,
                                                               const vesk_core::cache::CacheService& cache_service,
                                                               const http::GithubAddresses& addresses);

// Whether `comment`'s `field` lies in [from_date, to_date] as texts.
bool is_issue_comments_date_field_range_on(const std::string& field, const vesk_core::Json& comment,
                                           const std::optional<std::string>& from_date,
                                           const std::optional<std::string>& to_date);

}  // namespace vesk_server_plugins::github::helper
