#include "vesk_server_plugins/github/gql/issue_page_tape.hpp"

#include <utility>

#include "vesk_core/http_client/http_client.hpp"
#include "vesk_server_plugins/github/gql/node_tape.hpp"

namespace vesk_server_plugins::github::gql {
namespace {

using fragments::GQLIssue;
using fragments::GQLLabel;
using fragments::GQLMilestone;
using fragments::GQLPullRequestSimple;
using namespace vesk_core::helpers::tape;
using namespace node_tape;

// GQLIssue::mapping and the record's validation in one reading of the node.
GQLIssue issue(dom::element node) {
    // The order of ISSUE_FRAGMENT.
    enum Key {
        ID, NUMBER, URL, ASSIGNEES, BODY, STATE, CLOSED_AT, PARENT, AUTHOR, CREATED_AT, UPDATED_AT, TITLE,
        COMMENTS, LABELS, CLOSED_BY, MILESTONE, PROJECT_ITEMS, PROJECTS, REPOSITORY, KEYS
    };
    const auto members = members_of<KEYS>(
        node, {"id", "number", "url", "assignees", "body", "state", "closedAt", "parent", "author", "createdAt",
               "updatedAt", "title", "comments", "labels", "closedByPullRequestsReferences", "milestone",
               "projectItems", "projectsV2", "repository"});
    GQLIssue out;
    out.id = text(members[ID]);
    out.assignees = logins(members[ASSIGNEES]);
    out.number = integer(members[NUMBER]);
    out.body = text(members[BODY]);
    out.state = text(members[STATE]);
    out.title = text(members[TITLE]);
    out.url = text(members[URL]);
    if (!is_empty(members[PARENT])) {
        const auto [url, number] = members_of<2>(members[PARENT], {"url", "number"});
        out.parent_url = optional_text(url);
        out.parent_number = optional_integer(number);
    }
    out.comments = integer(member_of(members[COMMENTS], "totalCount"));
    out.closed_at = date_time(members[CLOSED_AT]);
    out.created_at = required_date_time(members[CREATED_AT]);
    out.updated_at = required_date_time(members[UPDATED_AT]);
    out.author = author_login(members[AUTHOR]);
    out.labels = records_of_nodes<GQLLabel>(members[LABELS], label);
    if (!is_empty(members[MILESTONE])) out.milestone = record_by_mapping<GQLMilestone>(*members[MILESTONE]);
    out.closed_by =
        records_of_nodes<GQLPullRequestSimple>(members[CLOSED_BY], record_by_mapping<GQLPullRequestSimple>);
    out.project_details = project_details(members[PROJECT_ITEMS], members[PROJECTS]);
    if (!is_empty(members[REPOSITORY])) out.repository = repository(*members[REPOSITORY]);
    return out;
}

IssuePage page_of(dom::element root, std::int64_t per_page) {
    auto [issues, meta] = repository_connection_page<GQLIssue>(root, "issues", per_page, issue);
    return IssuePage{std::move(issues), std::move(meta)};
}

}  // namespace

std::optional<IssuePage> read_issue_page(const vesk_core::http_client::HttpResponse& response,
                                         std::int64_t per_page) {
    return read_answer_tape<IssuePage>(response, [&](dom::element root) { return page_of(root, per_page); });
}

std::optional<std::optional<GQLIssue>> read_issue(const vesk_core::http_client::HttpResponse& response) {
    return repository_record<GQLIssue>(response, "issue", issue);
}

}  // namespace vesk_server_plugins::github::gql
