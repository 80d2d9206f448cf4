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
#include "vesk_server_plugins/github/gql/common.hpp"
#include "vesk_server_plugins/github/gql/fragments/issue.hpp"
#include "vesk_server_plugins/github/gql/fragments/issue_project_details.hpp"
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

// The member of GQLIssueOrderBy named by `text`; vesk_core::ValueError for any other.
GQLIssueOrderBy parse_issue_order_by(const std::string& text);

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

struct ListIssuesParams {
    std::string owner;
    std::string repo;
    std::optional<std::string> order_by;   // a GQLIssueOrderBy text; UPDATED_AT when absent or empty
    std::optional<std::string> direction;  // sent as given; DESC when absent or empty
    std::optional<std::int64_t> per_page;
    std::optional<std::string> cursor;
    bool from_last = false;
    std::optional<GQLIssueFilter> filter_by;
};

// An issue by its number; nothing when the repository has none of that number. GitHub's
// answer is read straight into the record (issue_page_tape.hpp) when it can be, else as a
// tree (issue_of_answer); both give the same issue.
std::optional<GQLIssue> gql_get_issue(const auth::AuthenticationScheme& auth_scheme,
                                      const http::GithubAddresses& addresses, const std::string& owner,
                                      const std::string& repo, std::int64_t issue_id);

// One page: an entry per node in the answer's order (an empty node an absent entry).
// GitHub's answer is read straight into the records (issue_page_tape.hpp) when it can
// be, else as a tree (issue_page_of); both give the same page.
std::pair<std::vector<std::optional<GQLIssue>>, http::GithubApiCursorMeta> gql_list_issues(
    const auth::AuthenticationScheme& auth_scheme, const http::GithubAddresses& addresses,
    const ListIssuesParams& params);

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

// The variables gql_list_issues sends (ValueError for an unknown order_by).
vesk_core::Json list_issues_variables(const ListIssuesParams& params);

std::vector<std::optional<GQLIssueProjectDetails>> gql_get_all_issues_project_details(
    const auth::AuthenticationScheme& auth_scheme, const http::GithubAddresses& addresses, const std::string& owner,
    const std::string& repo);

}  // namespace vesk_server_plugins::github::gql
