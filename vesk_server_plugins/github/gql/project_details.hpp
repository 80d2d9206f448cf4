#pragma once
// Container for project-related data that can be used by GitHub entities: the project
// items and projects of one issue or pull request, or nothing when it has neither.
#include <array>
#include <optional>
#include <vector>

#include "vesk_server_plugins/github/gql/project.hpp"

// What every issue and pull request fragment selects for its project details (read from
// the node beside the record's own members): ten project items and ten projects.
#define VESK_GITHUB_PROJECT_ITEMS_SELECTION \
    "  projectItems(first: 10) {\n"         \
    "    nodes {\n"                         \
    "      ...ProjectItemFragment\n"        \
    "    }\n"                               \
    "  }\n"
#define VESK_GITHUB_PROJECTS_V2_SELECTION \
    "  projectsV2(first: 10) {\n"         \
    "    nodes {\n"                       \
    "      ...ProjectFragment\n"          \
    "    }\n"                             \
    "  }\n"
#define VESK_GITHUB_PROJECT_DETAILS_SELECTION VESK_GITHUB_PROJECT_ITEMS_SELECTION VESK_GITHUB_PROJECTS_V2_SELECTION

namespace vesk_server_plugins::github::gql {

struct GQLProjectDetails {
    std::vector<GQLProjectItemBasic> project_items;
    std::vector<GQLProjectBasic> projects;

    static constexpr const char* model_name = "GQLProjectDetails";
    static constexpr const char* model_description =
        "Container for project-related data that can be used by GitHub entities.";
    static constexpr auto fields = handler::model::fields(
        handler::model::field(&GQLProjectDetails::project_items, "project_items")
            .default_factory([] { return std::vector<GQLProjectItemBasic>{}; })
            .description("The project items of the project"),
        handler::model::field(&GQLProjectDetails::projects, "projects")
            .default_factory([] { return std::vector<GQLProjectBasic>{}; })
            .description("The projects of the project"));

    // The members of an issue's or pull request's node it is read from.
    static constexpr std::array<const char*, 2> node_members = {"projectItems", "projectsV2"};

    // The mapped JSON of the node's "projectItems" and "projectsV2" nodes; null when
    // both are empty, never two empty lists.
    static Json mapping(Json data);
    static std::optional<GQLProjectDetails> from_dict(const Json& data);
    friend bool operator==(const GQLProjectDetails&, const GQLProjectDetails&) = default;
};

}  // namespace vesk_server_plugins::github::gql
