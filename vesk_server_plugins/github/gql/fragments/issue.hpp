#pragma once
// The complete issue: its scalars, assignees and author as logins, parent, labels,
// milestone, the pull requests that closed it, project details, repository and comment
// count.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vesk_server_plugins/github/gql/fragments/label.hpp"
#include "vesk_server_plugins/github/gql/fragments/milestone.hpp"
#include "vesk_server_plugins/github/gql/fragments/pull_request_simple.hpp"
#include "vesk_server_plugins/github/gql/fragments/repository.hpp"

namespace vesk_server_plugins::github::gql::fragments {

inline constexpr const char* ISSUE_FRAGMENT = R"(fragment Issue on Issue {
  id
  number
  url
  assignees(first: 10) {
    nodes {
      login
    }
  }
  body
  state
  closedAt
  parent {
    number
    url
  }
  author {
    login
  }
  createdAt
  updatedAt
  title
  comments {
    totalCount
  }
)" VESK_GITHUB_LABELS_SELECTION R"(  closedByPullRequestsReferences(first: 10) {
    nodes {
      ...PullRequestSimpleFragment
    }
  }
  milestone {
    ...MilestoneFragment
  }
)" VESK_GITHUB_PROJECT_DETAILS_SELECTION R"(  repository {
    ...RepositoryFragment
  }
})";

struct GQLIssue {
    using DateTime = handler::model::DateTime;
    std::string id;
    std::optional<std::vector<std::string>> assignees;
    std::int64_t number = 0;
    std::string body;
    std::string state;
    std::optional<DateTime> closed_at;
    std::optional<std::vector<GQLPullRequestSimple>> closed_by;
    std::optional<std::vector<GQLLabel>> labels;
    std::optional<GQLMilestone> milestone;
    std::optional<GQLProjectDetails> project_details;
    std::optional<std::string> author;
    DateTime created_at;
    DateTime updated_at;
    std::string title;
    std::string url;
    std::optional<std::int64_t> parent_number;
    std::optional<std::string> parent_url;
    std::optional<GQLRepository> repository;
    std::int64_t comments = 0;

    static constexpr const char* model_name = "GQLIssue";
    static constexpr const char* fragment_text = ISSUE_FRAGMENT;
    static constexpr const char* model_description = "Issue model.";
    static constexpr auto fields = handler::model::fields(
        from("id", handler::model::field(&GQLIssue::id, "id").description("The ID of the issue")),
        from("assignees.nodes[].login",
             handler::model::field(&GQLIssue::assignees, "assignees").description("The assignees of the issue"))
            .none_as_empty_list(),
        from("number", handler::model::field(&GQLIssue::number, "number").description("The number of the issue")),
        from("body", handler::model::field(&GQLIssue::body, "body").description("The body of the issue")),
        from("state", handler::model::field(&GQLIssue::state, "state").description("The state of the issue")),
        from("closedAt", handler::model::field(&GQLIssue::closed_at, "closed_at")
                             .description("The date and time the issue was closed")),
        from("closedByPullRequestsReferences.nodes[]", handler::model::field(&GQLIssue::closed_by, "closed_by")
                                                           .description("The pull requests that closed the issue")),
        from("labels.nodes[]",
             handler::model::field(&GQLIssue::labels, "labels").description("The labels of the issue")),
        from("milestone",
             handler::model::field(&GQLIssue::milestone, "milestone").description("The milestone of the issue")),
        from_node(handler::model::field(&GQLIssue::project_details, "project_details")
                      .description("The project details of the issue")),
        from("author.login", handler::model::field(&GQLIssue::author, "author").description("The author of the issue"))
            .filled_text_or_none(),
        from("createdAt", handler::model::field(&GQLIssue::created_at, "created_at")
                              .description("The date and time the issue was created")),
        from("updatedAt", handler::model::field(&GQLIssue::updated_at, "updated_at")
                              .description("The date and time the issue was updated")),
        from("title", handler::model::field(&GQLIssue::title, "title").description("The title of the issue")),
        from("url", handler::model::field(&GQLIssue::url, "url").description("The URL of the issue")),
        from("parent.number", handler::model::field(&GQLIssue::parent_number, "parent_number")
                                  .description("The number of the parent issue if it exists")),
        from("parent.url", handler::model::field(&GQLIssue::parent_url, "parent_url")
                               .description("The URL of the parent issue if it exists")),
        from("repository",
             handler::model::field(&GQLIssue::repository, "repository").description("The repository of the issue")),
        from(
            "comments.totalCount",
            handler::model::field(&GQLIssue::comments, "comments").description("The number of comments on the issue")));

    static Json mapping(Json data);
    friend bool operator==(const GQLIssue&, const GQLIssue&) = default;
};

}  // namespace vesk_server_plugins::github::gql::fragments
