#pragma once
// The issues of one repository through GitHub's GraphQL API: one issue by number, one
// filtered and ordered page with cursor meta, and the project details of every issue
// (all pages). Owners, names, filters and cursors travel only as variables.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vesk_server_plugins/auth/scheme_fwd.hpp"
#include "vesk_server_plugins/github/base/page_bounds.hpp"
#include "vesk_server_plugins/github/gql/common.hpp"
#include "vesk_server_plugins/github/gql/fragments/issue.hpp"
#include "vesk_server_plugins/github/gql/fragments/issue_project_details.hpp"
#include "vesk_server_plugins/github/gql/page_arguments.hpp"
#include "vesk_server_plugins/github/http/addresses.hpp"
#include "vesk_server_plugins/github/http/cursor_meta.hpp"

namespace vesk_server_plugins::github::gql {

using fragments::GQLIssue;
using fragments::GQLIssueProjectDetails;

enum class GQLIssueState { OPEN, CLOSED };
constexpr auto describe_enum(GQLIssueState) {
    return handler::model::enumeration<GQLIssueState>(handler::model::value(GQLIssueState::OPEN, "OPEN"),
                                                      handler::model::value(GQLIssueState::CLOSED, "CLOSED"))
        .description("Issue state enum.");
}
constexpr auto describe_enum(GQLIssueOrderBy) {
    return handler::model::enumeration<GQLIssueOrderBy>(
               handler::model::value(GQLIssueOrderBy::CREATED_AT, "CREATED_AT"),
               handler::model::value(GQLIssueOrderBy::UPDATED_AT, "UPDATED_AT"),
               handler::model::value(GQLIssueOrderBy::COMMENTS, "COMMENTS"))
        .description("Issue order by model.");
}
constexpr auto describe_enum(GQLDirection) {
    return handler::model::enumeration<GQLDirection>(handler::model::value(GQLDirection::ASC, "ASC"),
                                                     handler::model::value(GQLDirection::DESC, "DESC"))
        .description("Direction for ordering results.");
}

struct GQLIssueFilter {
    std::optional<std::string> assignee;
    std::optional<std::string> created_by;
    std::optional<std::string> mentioned;
    std::optional<std::vector<std::string>> labels;
    std::optional<std::string> milestone;
    std::optional<std::string> milestone_number;
    std::optional<std::string> since;
    std::optional<std::vector<GQLIssueState>> states;

    static constexpr const char* model_name = "GQLIssueFilter";
    static constexpr const char* model_description = "Issue filter model.";
    static constexpr auto fields = handler::model::fields(
        handler::model::field(&GQLIssueFilter::assignee, "assignee").description("Filter by assignee"),
        handler::model::field(&GQLIssueFilter::created_by, "created_by").description("Filter by created by"),
        handler::model::field(&GQLIssueFilter::mentioned, "mentioned").description("Filter by mentioned"),
        handler::model::field(&GQLIssueFilter::labels, "labels").description("Filter by labels"),
        handler::model::field(&GQLIssueFilter::milestone, "milestone").description("Filter by milestone"),
        handler::model::field(&GQLIssueFilter::milestone_number, "milestone_number")
            .description("Filter by milestone number"),
        handler::model::field(&GQLIssueFilter::since, "since")
            .description("Filter by since (ISO 8601 format: YYYY-MM-DDTHH:MM:SSZ)"),
        handler::model::field(&GQLIssueFilter::states, "states").description("Filter by states"));

    // The set fields under their camel-case names (GitHub's IssueFilters keys).
    vesk_core::Json to_dict() const;
};

struct GQLIssueOrder {
    std::optional<GQLIssueOrderBy> field;
    std::optional<std::string> direction;

    static constexpr const char* model_name = "GQLIssueOrder";
    static constexpr const char* model_description = "Issue order model.";
    static constexpr auto fields = handler::model::fields(
        handler::model::field(&GQLIssueOrder::field, "field").description("Field to order by"),
        handler::model::field(&GQLIssueOrder::direction, "direction").description("Direction to order by"));
};

extern const std::string GQL_GET_ISSUE_QUERY;
extern const std::string GQL_GET_LIST_ISSUE_QUERY;
extern const std::string GQL_GET_REPOSITORY_ISSUE_PROJECT_DETAILS_QUERY;

// An issue by its number; nothing when the repository has none of that number. GitHub's
// answer is read straight into the record (issue_page_tape.hpp) when it can be, else as a
// tree (issue_of_answer); both give the same issue.
std::optional<GQLIssue> gql_get_issue(const auth::AuthenticationScheme& auth_scheme,
                                      const http::GithubAddresses& addresses, const std::string& owner,
                                      const std::string& repo, std::int64_t issue_id);

using IssueListAnswer = std::pair<std::vector<std::optional<GQLIssue>>, http::GithubApiCursorMeta>;

// The orderBy variable: UPDATED_AT and DESC where the request leaves them out.
vesk_core::Json issue_order_variable(const std::optional<GQLIssueOrderBy>& order_by,
                                     const std::optional<GQLDirection>& direction);

// The variables of one list page as `request` asks for it, its page size bounded.
// `request` is the route's request model (requests::GQLListIssuesRequest: owner, repo,
// order_by, direction, per_page, cursor, from_last, filter_by), read here member by
// member: the models stand above the queries, so the query takes its model as a type
// parameter and a new parameter is one field and one line here.
template <class ListIssuesRequest>
vesk_core::Json list_issues_variables(const ListIssuesRequest& request, std::int64_t per_page) {
    vesk_core::Json variables{{"owner", request.owner},
                              {"repo", request.repo},
                              {"orderBy", issue_order_variable(request.order_by, request.direction)},
                              {"filterBy", request.filter_by ? request.filter_by->to_dict() : vesk_core::Json(nullptr)}};
    add_page_variables(variables, decide_page_arguments(request.from_last.value_or(false), per_page, request.cursor));
    return variables;
}

// One list page with these variables, `per_page` the bounded size they ask for.
IssueListAnswer list_issue_page(const auth::AuthenticationScheme& auth_scheme, const http::GithubAddresses& addresses,
                                const vesk_core::Json& variables, std::int64_t per_page);

// One page: an entry per node in the answer's order (an empty node an absent entry).
// GitHub's answer is read straight into the records (issue_page_tape.hpp) when it can
// be, else as a tree (issue_page_of); both give the same page.
template <class ListIssuesRequest>
IssueListAnswer gql_list_issues(const auth::AuthenticationScheme& auth_scheme, const http::GithubAddresses& addresses,
                                const ListIssuesRequest& request) {
    const std::int64_t per_page = base::get_sanitized_per_page(request.per_page);
    return list_issue_page(auth_scheme, addresses, list_issues_variables(request, per_page), per_page);
}

struct IssuePage {
    std::vector<std::optional<GQLIssue>> issues;
    http::GithubApiCursorMeta meta;
};

// The page in the data of the answer, read as a tree: GithubAnswerError (502) for a
// record that cannot be read.
IssuePage issue_page_of(vesk_core::Json data, std::int64_t per_page);

// The issue in the data of the one-issue answer, read as a tree (GithubAnswerError for a
// record that cannot be read, and for an answer without its repository).
std::optional<GQLIssue> issue_of_answer(vesk_core::Json data);

std::vector<std::optional<GQLIssueProjectDetails>> gql_get_all_issues_project_details(
    const auth::AuthenticationScheme& auth_scheme, const http::GithubAddresses& addresses, const std::string& owner,
    const std::string& repo);

}  // namespace vesk_server_plugins::github::gql
