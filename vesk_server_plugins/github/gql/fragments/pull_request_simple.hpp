#pragma once
// The short pull request: assignees, author, texts, state, dates, labels and project
// details (the pull requests that closed an issue).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vesk_server_plugins/github/gql/fragments/base.hpp"
#include "vesk_server_plugins/github/gql/fragments/label.hpp"
#include "vesk_server_plugins/github/gql/project_details.hpp"

namespace vesk_server_plugins::github::gql::fragments {

// The short pull request's members up to its labels: the complete pull request
// (pull_request.hpp) selects them too, before its own.
#define VESK_GITHUB_PULL_REQUEST_SIMPLE_MEMBERS \
    "  assignees(first: 10) {\n"                \
    "    nodes {\n"                             \
    "      login\n"                             \
    "    }\n"                                   \
    "  }\n"                                     \
    "  author {\n"                              \
    "    login\n"                               \
    "  }\n"                                     \
    "  body\n"                                  \
    "  bodyHTML\n"                              \
    "  bodyText\n"                              \
    "  closed\n"                                \
    "  isDraft\n"                               \
    "  closedAt\n"                              \
    "  createdAt\n"                             \
    "  updatedAt\n"                             \
    "  mergedAt\n"                              \
    "  number\n"                                \
    "  title\n"                                 \
    "  url\n"                                   \
    "  state\n" VESK_GITHUB_LABELS_SELECTION

inline constexpr const char* PULL_REQUEST_SIMPLE_FRAGMENT = "fragment PullRequestSimpleFragment on PullRequest {\n"
    VESK_GITHUB_PULL_REQUEST_SIMPLE_MEMBERS VESK_GITHUB_PROJECTS_V2_SELECTION "}";

struct GQLPullRequestSimple {
    using DateTime = handler::model::DateTime;
    std::optional<std::vector<std::string>> assignees;
    std::optional<std::string> author;
    std::string body;
    std::string body_html;
    std::string body_text;
    bool closed = false;
    std::optional<bool> draft;
    std::optional<DateTime> closed_at;
    DateTime created_at;
    DateTime updated_at;
    std::optional<DateTime> merged_at;
    std::int64_t number = 0;
    std::string title;
    std::string url;
    std::string state;
    std::optional<std::vector<GQLLabel>> labels;
    std::optional<GQLProjectDetails> project_details;

    static constexpr const char* model_name = "GQLPullRequestSimple";
    static constexpr const char* fragment_text = PULL_REQUEST_SIMPLE_FRAGMENT;
    static constexpr const char* model_description = "Pull request model.";
    static constexpr auto fields = handler::model::fields(
        from("assignees.nodes[].login", handler::model::field(&GQLPullRequestSimple::assignees, "assignees")
                                            .description("The assignees of the pull request")),
        from("author.login", handler::model::field(&GQLPullRequestSimple::author, "author")
                                 .description("The author of the pull request"))
            .filled_text_or_none(),
        from("body",
             handler::model::field(&GQLPullRequestSimple::body, "body").description("The body of the pull request")),
        from("bodyHTML", handler::model::field(&GQLPullRequestSimple::body_html, "body_html")
                             .description("The HTML body of the pull request")),
        from("bodyText", handler::model::field(&GQLPullRequestSimple::body_text, "body_text")
                             .description("The text body of the pull request")),
        from("closed", handler::model::field(&GQLPullRequestSimple::closed, "closed")
                           .description("Whether the pull request is closed")),
        from("isDraft", handler::model::field(&GQLPullRequestSimple::draft, "draft")
                            .description("Whether the pull request is a draft")),
        from("closedAt", handler::model::field(&GQLPullRequestSimple::closed_at, "closed_at")
                             .description("The date and time the pull request was closed")),
        from("createdAt", handler::model::field(&GQLPullRequestSimple::created_at, "created_at")
                              .description("The date and time the pull request was created")),
        from("updatedAt", handler::model::field(&GQLPullRequestSimple::updated_at, "updated_at")
                              .description("The date and time the pull request was updated")),
        from("mergedAt", handler::model::field(&GQLPullRequestSimple::merged_at, "merged_at")
                             .description("The date and time the pull request was merged")),
        from("number", handler::model::field(&GQLPullRequestSimple::number, "number")
                           .description("The number of the pull request")),
        from("title",
             handler::model::field(&GQLPullRequestSimple::title, "title").description("The title of the pull request")),
        from("url",
             handler::model::field(&GQLPullRequestSimple::url, "url").description("The URL of the pull request")),
        from("state",
             handler::model::field(&GQLPullRequestSimple::state, "state").description("The state of the pull request")),
        from("labels.nodes[]", handler::model::field(&GQLPullRequestSimple::labels, "labels")
                                   .description("The labels of the pull request")),
        from_node(handler::model::field(&GQLPullRequestSimple::project_details, "project_details")
                      .description("The project details of the pull request")));

    static Json mapping(Json data);
    friend bool operator==(const GQLPullRequestSimple&, const GQLPullRequestSimple&) = default;
};

}  // namespace vesk_server_plugins::github::gql::fragments
