#pragma once
// The number and project details of a pull request (the sweep over a repository's
// pull requests).
#include <cstdint>
#include <optional>

#include "vesk_server_plugins/github/gql/fragments/issue_project_details.hpp"

namespace vesk_server_plugins::github::gql::fragments {

inline constexpr const char* PULL_REQUEST_PROJECT_DETAILS_FRAGMENT =
    "fragment PullRequestProjectDetails on PullRequest {\n"
    "  number\n" VESK_GITHUB_PROJECT_DETAILS_SELECTION "}";

struct GQLPullRequestProjectDetails {
    std::int64_t number = 0;
    std::optional<GQLProjectDetails> project_details;

    static constexpr const char* model_name = "GQLPullRequestProjectDetails";
    static constexpr const char* fragment_text = PULL_REQUEST_PROJECT_DETAILS_FRAGMENT;
    static constexpr auto fields = handler::model::fields(
        from("number", handler::model::field(&GQLPullRequestProjectDetails::number, "number")
                           .description("The number of the pull request")),
        from_node(handler::model::field(&GQLPullRequestProjectDetails::project_details, "project_details")
                      .description("The project details of the pull request")));

    static Json mapping(Json data);
    friend bool operator==(const GQLPullRequestProjectDetails&, const GQLPullRequestProjectDetails&) = default;
};

}  // namespace vesk_server_plugins::github::gql::fragments
