// Prints every GraphQL document the GitHub plug-in sends, as a JSON array of
// {"name", "document"}, for the Node test that validates them against GitHub's
// published schema. The board item fragment, which no document here holds, stands in a
// minimal board query.
#include <iostream>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/github/gql/contributions.hpp"
#include "vesk_server_plugins/github/gql/issue.hpp"
#include "vesk_server_plugins/github/gql/project.hpp"
#include "vesk_server_plugins/github/gql/pull_request.hpp"
#include "vesk_server_plugins/github/helper/organization.hpp"

int main() {
    namespace gql = vesk_server_plugins::github::gql;
    using Kind = gql::FragmentTypes;
    vesk_core::Json out = vesk_core::Json::array();
    const auto add = [&](const std::string& name, const std::string& document) {
        out.push_back(vesk_core::Json{{"name", name}, {"document", document}});
    };
    add("Issue", gql::GQL_GET_ISSUE_QUERY);
    add("Issues", gql::GQL_GET_LIST_ISSUE_QUERY);
    add("IssueProjectDetails", gql::GQL_GET_REPOSITORY_ISSUE_PROJECT_DETAILS_QUERY);
    add("PullRequest", gql::GQL_GET_PULL_REQUEST_QUERY);
    add("PullRequests", gql::GQL_LIST_PULL_REQUESTS_QUERY);
    add("PullRequestProjectDetails", gql::GQL_GET_REPOSITORY_PULL_REQUEST_PROJECT_DETAILS_QUERY);
    add("GetProjectList first page", gql::get_project_list_query(30, std::nullopt, false));
    add("GetProjectList after a cursor", gql::get_project_list_query(30, std::string(R"(Y3"V\y)"), false));
    add("GetProjectList before a cursor", gql::get_project_list_query(30, std::string("Y3Vy"), true));
    add("userContributions", gql::contributions_query({Kind::COMMIT, Kind::ISSUE, Kind::PULL_REQUEST,
                                                       Kind::PULL_REQUEST_REVIEW}));
    for (const auto kind : {Kind::COMMIT, Kind::ISSUE, Kind::PULL_REQUEST, Kind::PULL_REQUEST_REVIEW}) {
        add("userContributionsPagination " + std::string(gql::to_string(kind)),
            gql::contributions_pagination_query(kind));
    }
    add("OrganizationId", vesk_server_plugins::github::helper::kOrganizationIdQuery);
    add("board items", std::string(gql::PROJECT_ITEM_FRAGMENT) +
                           "\n\nquery BoardItems($org: String!, $number: Int!) {\n"
                           "  organization(login: $org) {\n    projectV2(number: $number) {\n"
                           "      items(first: 100) { nodes { ...ProjectItemFragment } }\n    }\n  }\n}");
    std::cout << out.dump(2) << std::endl;
    return 0;
}
