#include "vesk_server_plugins/github/gql/pull_request_page_tape.hpp"

#include <utility>

#include "vesk_core/http_client/http_client.hpp"
#include "vesk_server_plugins/github/gql/node_tape.hpp"

namespace vesk_server_plugins::github::gql {
namespace {

using fragments::GQLIssueSimple;
using fragments::GQLLabel;
using fragments::GQLPullRequest;
using namespace vesk_core::helpers::tape;
using namespace node_tape;

// GQLPullRequest::mapping (with GQLPullRequestSimple's) and the record's validation in one
// reading of the node.
GQLPullRequest pull_request(dom::element node) {
    // The order of PULL_REQUEST_FRAGMENT.
    enum Key {
        ASSIGNEES, AUTHOR, BODY, BODY_HTML, BODY_TEXT, CLOSED, DRAFT, CLOSED_AT, CREATED_AT, UPDATED_AT, MERGED_AT,
        NUMBER, TITLE, URL, STATE, LABELS, CLOSING, PROJECT_ITEMS, PROJECTS, REPOSITORY, COMMENTS, KEYS
    };
    const auto members = members_of<KEYS>(
        node, {"assignees", "author", "body", "bodyHTML", "bodyText", "closed", "isDraft", "closedAt", "createdAt",
               "updatedAt", "mergedAt", "number", "title", "url", "state", "labels", "closingIssuesReferences",
               "projectItems", "projectsV2", "repository", "comments"});
    GQLPullRequest out;
    // No assignees are null, not an empty list.
    if (auto assignees = logins(members[ASSIGNEES]); !assignees.empty()) out.assignees = std::move(assignees);
    out.author = author_login(members[AUTHOR]);
    out.body = text(members[BODY]);
    out.body_html = text(members[BODY_HTML]);
    out.body_text = text(members[BODY_TEXT]);
    out.closed = boolean(members[CLOSED]);
    out.draft = optional_boolean(members[DRAFT]);
    out.closed_at = date_time(members[CLOSED_AT]);
    out.created_at = required_date_time(members[CREATED_AT]);
    out.updated_at = required_date_time(members[UPDATED_AT]);
    out.merged_at = date_time(members[MERGED_AT]);
    out.number = integer(members[NUMBER]);
    out.title = text(members[TITLE]);
    out.url = text(members[URL]);
    out.state = text(members[STATE]);
    out.labels = records_of_nodes<GQLLabel>(members[LABELS], label);
    out.project_details = project_details(members[PROJECT_ITEMS], members[PROJECTS]);
    if (auto closing = records_of_nodes<GQLIssueSimple>(members[CLOSING], record_by_mapping<GQLIssueSimple>)) {
        out.closing_issues_references = std::move(*closing);
    }
    if (!is_empty(members[REPOSITORY])) out.repository = repository(*members[REPOSITORY]);
    out.comments = integer(member_of(members[COMMENTS], "totalCount"));
    return out;
}

}  // namespace

std::optional<PullRequestPage> read_pull_request_page(const vesk_core::http_client::HttpResponse& response,
                                                      std::int64_t per_page) {
    return read_answer_tape<PullRequestPage>(response, [&](dom::element root) {
        auto [pull_requests, meta] =
            repository_connection_page<GQLPullRequest>(root, "pullRequests", per_page, pull_request);
        return PullRequestPage{std::move(pull_requests), std::move(meta)};
    });
}

std::optional<std::optional<GQLPullRequest>> read_pull_request(const vesk_core::http_client::HttpResponse& response) {
    return repository_record<GQLPullRequest>(response, "pullRequest", pull_request);
}

}  // namespace vesk_server_plugins::github::gql
