#pragma once
// GQL Pull Requests models and fragments: the short pull request with the issues it
// closes, its repository and its comment count.
#include <cstdint>
#include <optional>
#include <vector>

#include "vesk_server_plugins/github/gql/fragments/issue_simple.hpp"
#include "vesk_server_plugins/github/gql/fragments/pull_request_simple.hpp"
#include "vesk_server_plugins/github/gql/fragments/repository.hpp"

namespace vesk_server_plugins::github::gql::fragments {

// The short pull request's members, then the issues it closes, its project items
// beside its projects, its repository and its comment count.
inline constexpr const char* PULL_REQUEST_FRAGMENT = "fragment PullRequestFragment on PullRequest {\n"
    VESK_GITHUB_PULL_REQUEST_SIMPLE_MEMBERS
    "  closingIssuesReferences(first: 10) {\n"
    "    nodes {\n"
    "      ...IssueSimpleFragment\n"
    "    }\n"
    "  }\n" VESK_GITHUB_PROJECT_DETAILS_SELECTION
    "  repository {\n"
    "    ...RepositoryFragment\n"
    "  }\n"
    "  comments {\n"
    "    totalCount\n"
    "  }\n"
    "}";

struct GQLPullRequest : GQLPullRequestSimple {
    std::vector<GQLIssueSimple> closing_issues_references;
    std::optional<GQLRepository> repository;
    std::int64_t comments = 0;

    static constexpr const char* model_name = "GQLPullRequest";
    static constexpr const char* fragment_text = PULL_REQUEST_FRAGMENT;
    static constexpr const char* model_description = "Pull request complete model.";
    static constexpr auto fields = handler::model::fields<GQLPullRequestSimple>(
        from("closingIssuesReferences.nodes[]",
             handler::model::field(&GQLPullRequest::closing_issues_references, "closing_issues_references")
                 .default_factory([] { return std::vector<GQLIssueSimple>{}; })
                 .description("The issues that are closed by the pull request")),
        from("repository", handler::model::field(&GQLPullRequest::repository, "repository")
                               .description("The repository of the pull request")),
        from("comments.totalCount", handler::model::field(&GQLPullRequest::comments, "comments")
                                        .description("The number of comments on the pull request")));

    static Json mapping(Json data);
    friend bool operator==(const GQLPullRequest&, const GQLPullRequest&) = default;
};

}  // namespace vesk_server_plugins::github::gql::fragments
