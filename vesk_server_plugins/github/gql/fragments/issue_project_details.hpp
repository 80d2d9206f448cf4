#pragma once
// The number and project details of an issue (the sweep over a repository's issues).
#include <cstdint>
#include <optional>

#include "vesk_server_plugins/github/gql/fragments/base.hpp"
#include "vesk_server_plugins/github/gql/project_details.hpp"

namespace vesk_server_plugins::github::gql::fragments {

inline constexpr const char* ISSUE_PROJECT_DETAILS_FRAGMENT =
    "fragment IssueProjectDetails on Issue {\n"
    "  number\n" VESK_GITHUB_PROJECT_DETAILS_SELECTION "}";

struct GQLIssueProjectDetails {
    std::int64_t number = 0;
    std::optional<GQLProjectDetails> project_details;

    static constexpr const char* model_name = "GQLIssueProjectDetails";
    static constexpr const char* fragment_text = ISSUE_PROJECT_DETAILS_FRAGMENT;
    static constexpr auto fields = handler::model::fields(
        from("number",
             handler::model::field(&GQLIssueProjectDetails::number, "number").description("The number of the issue")),
        from_node(handler::model::field(&GQLIssueProjectDetails::project_details, "project_details")
                      .description("The project details of the issue")));

    static Json mapping(Json data);
    friend bool operator==(const GQLIssueProjectDetails&, const GQLIssueProjectDetails&) = default;
};

}  // namespace vesk_server_plugins::github::gql::fragments
