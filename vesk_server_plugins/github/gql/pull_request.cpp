#include "vesk_server_plugins/github/gql/pull_request.hpp"

#include "vesk_core/http_client/http_client.hpp"
#include "vesk_server_plugins/github/base/page_bounds.hpp"
#include "vesk_server_plugins/github/gql/connection.hpp"
#include "vesk_server_plugins/github/gql/connection_selection.hpp"
#include "vesk_server_plugins/github/gql/fragments/label.hpp"
#include "vesk_server_plugins/github/gql/page_arguments.hpp"
#include "vesk_server_plugins/github/gql/project.hpp"
#include "vesk_server_plugins/github/gql/pull_request_page_tape.hpp"
#include "vesk_server_plugins/github/gql/query_data.hpp"
#include "vesk_server_plugins/github/http/graphql_call.hpp"

namespace vesk_server_plugins::github::gql {

using vesk_core::Json;

namespace {

std::string pull_request_document(const std::string& operation) {
    std::string document;
    for (const char* fragment :
         {fragments::LABEL_FRAGMENT, CONTENTLESS_PROJECT_ITEM_FRAGMENT, PROJECT_FRAGMENT,
          fragments::REPOSITORY_FRAGMENT, fragments::ISSUE_SIMPLE_FRAGMENT, fragments::PULL_REQUEST_FRAGMENT}) {
        document += fragment;
        document += "\n\n";
    }
    return document + operation;
}

}  // namespace

const std::string GQL_GET_PULL_REQUEST_QUERY =
    pull_request_document(R"(query PullRequest($owner: String!, $repo: String!, $pullRequestId: Int!) {
  repository(owner: $owner, name: $repo) {
    pullRequest(number: $pullRequestId) {
      ...PullRequestFragment
    }
  }
})");

const std::string GQL_LIST_PULL_REQUESTS_QUERY = pull_request_document(
    std::string("query PullRequests($owner: String!, $repo: String!, $orderBy: IssueOrder!, "
                "$states: [PullRequestState!], $headRefName: String, $baseRefName: String, $labels: [String!], ") +
    PAGE_VARIABLE_DEFINITIONS + ") {\n  repository(owner: $owner, name: $repo) {\n    pullRequests(" +
    PAGE_CONNECTION_ARGUMENTS +
    ", orderBy: $orderBy, states: $states, headRefName: $headRefName, baseRefName: $baseRefName, labels: $labels) {\n"
    VESK_GITHUB_LIST_PAGE_SELECTION("PullRequestFragment") "    }\n  }\n}");

const std::string GQL_GET_REPOSITORY_PULL_REQUEST_PROJECT_DETAILS_QUERY =
    std::string(CONTENTLESS_PROJECT_ITEM_FRAGMENT) + "\n\n" + PROJECT_FRAGMENT + "\n\n" +
    fragments::PULL_REQUEST_PROJECT_DETAILS_FRAGMENT + "\n\n" +
    "query PullRequestProjectDetails($owner: String!, $repo: String!, " + PAGE_VARIABLE_DEFINITIONS +
    ") {\n  repository(owner: $owner, name: $repo) {\n    pullRequests(" + PAGE_CONNECTION_ARGUMENTS + ") {\n"
    VESK_GITHUB_SWEEP_PAGE_SELECTION("PullRequestProjectDetails") "    }\n  }\n}";

std::optional<GQLPullRequest> gql_get_pull_request(const auth::AuthenticationScheme& auth_scheme,
                                                   const http::GithubAddresses& addresses, const std::string& owner,
                                                   const std::string& repo, std::int64_t pull_request_id) {
    const auto response = http::send_github_gql(
        auth_scheme, GQL_GET_PULL_REQUEST_QUERY,
        Json{{"owner", owner}, {"repo", repo}, {"pullRequestId", pull_request_id}}, addresses);
    if (auto pull_request = read_pull_request(response)) return std::move(*pull_request);
    return pull_request_of_answer(gql_data_of(response));
}

std::optional<GQLPullRequest> pull_request_of_answer(Json data) {
    return fragments::from_dict<GQLPullRequest>(
        fragments::take(require_object(data, {"repository"}, "PullRequest"), "pullRequest"));
}

Json pull_request_states_variable(const std::optional<std::vector<GQLPullRequestState>>& states) {
    if (!states) return nullptr;
    Json out = Json::array();
    for (const auto state : *states) out.push_back(handler::model::ValueTraits<GQLPullRequestState>::to_json(state));
    return out;
}

PullRequestPage pull_request_page_of(Json data, std::int64_t per_page) {
    Json& connection = require_object(data, {"repository", "pullRequests"}, "PullRequests");
    PullRequestPage page;
    if (const auto nodes = connection.find("nodes"); nodes != connection.end() && nodes->is_array()) {
        page.pull_requests.reserve(nodes->size());
        for (auto& node : *nodes) page.pull_requests.push_back(fragments::from_dict<GQLPullRequest>(std::move(node)));
    }
    page.meta = cursor_meta_of(connection, per_page);
    return page;
}

PullRequestListAnswer list_pull_request_page(const auth::AuthenticationScheme& auth_scheme,
                                             const http::GithubAddresses& addresses, const Json& variables,
                                             std::int64_t per_page) {
    const auto response = http::send_github_gql(auth_scheme, GQL_LIST_PULL_REQUESTS_QUERY, variables, addresses);
    std::optional<PullRequestPage> page = read_pull_request_page(response, per_page);
    if (!page) page = pull_request_page_of(gql_data_of(response), per_page);
    return {std::move(page->pull_requests), std::move(page->meta)};
}

std::vector<std::optional<GQLPullRequestProjectDetails>> gql_get_all_pull_request_project_details(
    const auth::AuthenticationScheme& auth_scheme, const http::GithubAddresses& addresses, const std::string& owner,
    const std::string& repo) {
    std::vector<std::optional<GQLPullRequestProjectDetails>> out;
    for (auto& node : sweep_connection(auth_scheme, addresses, GQL_GET_REPOSITORY_PULL_REQUEST_PROJECT_DETAILS_QUERY,
                                       Json{{"owner", owner}, {"repo", repo}}, {"repository", "pullRequests"},
                                       "PullRequestProjectDetails")) {
        out.push_back(fragments::from_dict<GQLPullRequestProjectDetails>(std::move(node)));
    }
    return out;
}

}  // namespace vesk_server_plugins::github::gql
