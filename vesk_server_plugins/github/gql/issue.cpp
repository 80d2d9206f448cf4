#include "vesk_server_plugins/github/gql/issue.hpp"

#include "vesk_core/exception.hpp"
#include "vesk_core/http_client/http_client.hpp"
#include "vesk_server_plugins/github/base/page_bounds.hpp"
#include "vesk_server_plugins/github/gql/connection.hpp"
#include "vesk_server_plugins/github/gql/connection_selection.hpp"
#include "vesk_server_plugins/github/gql/fragments/label.hpp"
#include "vesk_server_plugins/github/gql/fragments/milestone.hpp"
#include "vesk_server_plugins/github/gql/issue_page_tape.hpp"
#include "vesk_server_plugins/github/gql/page_arguments.hpp"
#include "vesk_server_plugins/github/gql/project.hpp"
#include "vesk_server_plugins/github/gql/query_data.hpp"
#include "vesk_server_plugins/github/http/graphql_call.hpp"

namespace vesk_server_plugins::github::gql {

using vesk_core::Json;
using namespace fragments;

namespace {

std::string issue_document(const std::string& operation) {
    std::string document;
    for (const char* fragment : {LABEL_FRAGMENT, MILESTONE_FRAGMENT, CONTENTLESS_PROJECT_ITEM_FRAGMENT,
                                 PROJECT_FRAGMENT, REPOSITORY_FRAGMENT, PULL_REQUEST_SIMPLE_FRAGMENT, ISSUE_FRAGMENT}) {
        document += fragment;
        document += "\n\n";
    }
    return document + operation;
}

std::string camel_case(std::string_view name) {
    std::string out;
    bool upper = false;
    bool first_part = true;
    for (const char ch : name) {
        if (ch == '_') {
            upper = true;
            first_part = false;
            continue;
        }
        if (upper) {
            out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(ch))));
            upper = false;
        } else {
            out.push_back(first_part ? ch : static_cast<char>(std::tolower(static_cast<unsigned char>(ch))));
        }
    }
    return out;
}

}  // namespace

const std::string GQL_GET_ISSUE_QUERY = issue_document(R"(query Issue($owner: String!, $repo: String!, $issueId: Int!) {
  repository(owner: $owner, name: $repo) {
    issue(number: $issueId) {
      ...Issue
    }
  }
})");

const std::string GQL_GET_LIST_ISSUE_QUERY = issue_document(
    std::string("query Issues($owner: String!, $repo: String!, $orderBy: IssueOrder!, $filterBy: IssueFilters, ") +
    PAGE_VARIABLE_DEFINITIONS + ") {\n  repository(owner: $owner, name: $repo) {\n    issues(" +
    PAGE_CONNECTION_ARGUMENTS +
    ", orderBy: $orderBy, filterBy: $filterBy) {\n" VESK_GITHUB_LIST_PAGE_SELECTION("Issue") "    }\n  }\n}");

const std::string GQL_GET_REPOSITORY_ISSUE_PROJECT_DETAILS_QUERY =
    std::string(CONTENTLESS_PROJECT_ITEM_FRAGMENT) + "\n\n" + PROJECT_FRAGMENT + "\n\n" +
    ISSUE_PROJECT_DETAILS_FRAGMENT + "\n\n" + "query IssueProjectDetails($owner: String!, $repo: String!, " +
    PAGE_VARIABLE_DEFINITIONS + ") {\n  repository(owner: $owner, name: $repo) {\n    issues(" +
    PAGE_CONNECTION_ARGUMENTS + ") {\n" VESK_GITHUB_SWEEP_PAGE_SELECTION("IssueProjectDetails") "    }\n  }\n}";

Json GQLIssueFilter::to_dict() const {
    const Json all = handler::model::model_to_json(*this);
    Json out = Json::object();
    for (auto it = all.begin(); it != all.end(); ++it) {
        if (!it.value().is_null()) out[camel_case(it.key())] = it.value();
    }
    return out;
}

std::optional<GQLIssue> gql_get_issue(const auth::AuthenticationScheme& auth_scheme,
                                      const http::GithubAddresses& addresses, const std::string& owner,
                                      const std::string& repo, std::int64_t issue_id) {
    const auto response = http::send_github_gql(
        auth_scheme, GQL_GET_ISSUE_QUERY, Json{{"owner", owner}, {"repo", repo}, {"issueId", issue_id}}, addresses);
    if (auto issue = read_issue(response)) return std::move(*issue);
    return issue_of_answer(gql_data_of(response));
}

std::optional<GQLIssue> issue_of_answer(Json data) {
    // Moved, not copied: a copy of a tree recurses once per level of it.
    return from_dict<GQLIssue>(take(require_object(data, {"repository"}, "Issue"), "issue"));
}

Json issue_order_variable(const std::optional<GQLIssueOrderBy>& order_by, const std::optional<GQLDirection>& direction) {
    const GQLIssueOrder order{order_by.value_or(GQLIssueOrderBy::UPDATED_AT),
                              std::string(to_string(direction.value_or(GQLDirection::DESC)))};
    return handler::model::model_to_json(order);
}

IssuePage issue_page_of(Json data, std::int64_t per_page) {
    Json& issues = require_object(data, {"repository", "issues"}, "Issues");
    IssuePage page;
    if (const auto nodes = issues.find("nodes"); nodes != issues.end() && nodes->is_array()) {
        page.issues.reserve(nodes->size());
        for (auto& node : *nodes) page.issues.push_back(from_dict<GQLIssue>(std::move(node)));
    }
    page.meta = cursor_meta_of(issues, per_page);
    return page;
}

IssueListAnswer list_issue_page(const auth::AuthenticationScheme& auth_scheme, const http::GithubAddresses& addresses,
                                const Json& variables, std::int64_t per_page) {
    const auto response = http::send_github_gql(auth_scheme, GQL_GET_LIST_ISSUE_QUERY, variables, addresses);
    std::optional<IssuePage> page = read_issue_page(response, per_page);
    if (!page) page = issue_page_of(gql_data_of(response), per_page);
    return {std::move(page->issues), std::move(page->meta)};
}

std::vector<std::optional<GQLIssueProjectDetails>> gql_get_all_issues_project_details(
    const auth::AuthenticationScheme& auth_scheme, const http::GithubAddresses& addresses, const std::string& owner,
    const std::string& repo) {
    std::vector<std::optional<GQLIssueProjectDetails>> out;
    for (auto& node :
         sweep_connection(auth_scheme, addresses, GQL_GET_REPOSITORY_ISSUE_PROJECT_DETAILS_QUERY,
                          Json{{"owner", owner}, {"repo", repo}}, {"repository", "issues"}, "IssueProjectDetails")) {
        out.push_back(from_dict<GQLIssueProjectDetails>(std::move(node)));
    }
    return out;
}

}  // namespace vesk_server_plugins::github::gql
