#pragma once
// The short issue: id, title, parent issue and project details (the issues a pull
// request closes).
#include <cstdint>
#include <optional>
#include <string>

#include "vesk_server_plugins/github/gql/fragments/base.hpp"
#include "vesk_server_plugins/github/gql/project_details.hpp"

namespace vesk_server_plugins::github::gql::fragments {

inline constexpr const char* ISSUE_SIMPLE_FRAGMENT =
    "fragment IssueSimpleFragment on Issue {\n"
    "  id\n"
    "  title\n"
    "  parent {\n"
    "    url\n"
    "    number\n"
    "  }\n" VESK_GITHUB_PROJECT_DETAILS_SELECTION "}";

struct GQLIssueSimple {
    std::string id;
    std::string title;
    std::optional<std::int64_t> parent_number;
    std::optional<std::string> parent_url;
    std::optional<GQLProjectDetails> project_details;

    static constexpr const char* model_name = "GQLIssueSimple";
    static constexpr const char* fragment_text = ISSUE_SIMPLE_FRAGMENT;
    static constexpr const char* model_description = "Issue simple model.";
    static constexpr auto fields = handler::model::fields(
        from("id", handler::model::field(&GQLIssueSimple::id, "id").description("The ID of the issue")),
        from("title", handler::model::field(&GQLIssueSimple::title, "title").description("The title of the issue")),
        from("parent.number", handler::model::field(&GQLIssueSimple::parent_number, "parent_number")
                                  .description("The number of the parent issue if it exists")),
        from("parent.url", handler::model::field(&GQLIssueSimple::parent_url, "parent_url")
                               .description("The URL of the parent issue if it exists")),
        from_node(handler::model::field(&GQLIssueSimple::project_details, "project_details")
                      .description("The project details of the issue")));

    static Json mapping(Json data);
    friend bool operator==(const GQLIssueSimple&, const GQLIssueSimple&) = default;
};

}  // namespace vesk_server_plugins::github::gql::fragments
