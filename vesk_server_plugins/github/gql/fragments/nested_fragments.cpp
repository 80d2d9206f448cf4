// The mappings of the issue and pull-request fragments, short and full, and of the
// number-and-project-details twins, made from their field tables.
#include "vesk_server_plugins/github/gql/fragments/issue.hpp"
#include "vesk_server_plugins/github/gql/fragments/issue_project_details.hpp"
#include "vesk_server_plugins/github/gql/fragments/issue_simple.hpp"
#include "vesk_server_plugins/github/gql/fragments/pull_request.hpp"
#include "vesk_server_plugins/github/gql/fragments/pull_request_project_details.hpp"
#include "vesk_server_plugins/github/gql/fragments/pull_request_simple.hpp"
#include "vesk_server_plugins/github/gql/fragments/record_mapping.hpp"

namespace vesk_server_plugins::github::gql::fragments {

Json GQLIssueSimple::mapping(Json data) { return map_record<GQLIssueSimple>(std::move(data)); }
Json GQLPullRequestSimple::mapping(Json data) { return map_record<GQLPullRequestSimple>(std::move(data)); }
Json GQLIssue::mapping(Json data) { return map_record<GQLIssue>(std::move(data)); }
Json GQLPullRequest::mapping(Json data) { return map_record<GQLPullRequest>(std::move(data)); }
Json GQLIssueProjectDetails::mapping(Json data) { return map_record<GQLIssueProjectDetails>(std::move(data)); }
Json GQLPullRequestProjectDetails::mapping(Json data) {
    return map_record<GQLPullRequestProjectDetails>(std::move(data));
}

}  // namespace vesk_server_plugins::github::gql::fragments
