#pragma once
// Projects V2 records: a board item with its content and typed custom-field values, an
// organisation's project, and a project list's meta.
//
// An item moves between three forms: GitHub's item node (from_github), its dictionary
// form, which is what the cache holds (model_dump / from_dict, an exact round trip:
// every entry keeps its kind, a single select its option id, a date its date-time with
// or without zone), and the record itself. These records are not exported by
// entities.hpp; include this header.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/github/gql/project.hpp"
#include "vesk_server_plugins/handler/model/model.hpp"

namespace vesk_server_plugins::github::entities {

using vesk_core::Json;

#define VESK_GITHUB_F(TYPE, MEMBER) handler::model::field(&TYPE::MEMBER, #MEMBER)

struct Content {
    std::string title;
    std::optional<std::string> body;
    std::optional<std::int64_t> number;
    std::optional<std::string> state;
    std::optional<std::string> url;
    std::vector<std::string> labels;
    std::vector<std::string> assignees;
    std::optional<std::string> milestone;
    std::optional<std::string> repository;

    static constexpr const char* model_name = "Content";
    static constexpr const char* model_description = "Content of a project item.";
    static constexpr auto fields = handler::model::fields(
        VESK_GITHUB_F(Content, title).description("Title of the project item"),
        VESK_GITHUB_F(Content, body).description("Body of the project item"),
        VESK_GITHUB_F(Content, number).description("Number of the project item"),
        VESK_GITHUB_F(Content, state).description("State of the project item"),
        VESK_GITHUB_F(Content, url).description("URL of the project item"),
        VESK_GITHUB_F(Content, labels)
            .default_factory([] { return std::vector<std::string>{}; })
            .description("Labels of the project item"),
        VESK_GITHUB_F(Content, assignees)
            .default_factory([] { return std::vector<std::string>{}; })
            .description("Assignees of the project item"),
        VESK_GITHUB_F(Content, milestone).description("Milestone of the project item"),
        VESK_GITHUB_F(Content, repository).description("Repository of the project item"));

    // The content node of an item (draft issue, issue or pull request); null or {}
    // gives an empty title and defaults. The state is "issueState", else "prState".
    static Content from_github(const Json& data);
    // The "content" map of an item's dictionary form; null lists read as empty.
    static Content from_dict(const Json& data);
    friend bool operator==(const Content&, const Content&) = default;
};

// One custom-field value of an item, of its own kind. Published in schemas as the
// general field-value record (name, value, field_type); read and written by its kind.
struct ProjectItemField {
    gql::ProjectItemFieldValue record;
    friend bool operator==(const ProjectItemField&, const ProjectItemField&) = default;
};

}  // namespace vesk_server_plugins::github::entities

namespace vesk_server_plugins::handler::model {
template <>
struct ValueTraits<github::entities::ProjectItemField> {
    static TypeRef type() { return ValueTraits<github::gql::GQLProjectItemFieldValue>::type(); }
    static bool parse(const Json& input, github::entities::ProjectItemField& out, ValidationContext& context,
                      const Constraints* c) {
        return ValueTraits<github::gql::ProjectItemFieldValue>::parse(input, out.record, context, c);
    }
    static Json to_json(const github::entities::ProjectItemField& value) {
        return ValueTraits<github::gql::ProjectItemFieldValue>::to_json(value.record);
    }
};
}  // namespace vesk_server_plugins::handler::model

namespace vesk_server_plugins::github::entities {

struct ProjectItem {
    std::string id;
    std::string type;
    std::string title;
    std::string status;
    Content content;
    std::vector<ProjectItemField> field_values;
    // GitHub's ISO 8601 texts, kept as sent.
    std::string created_at;
    std::string updated_at;

    static constexpr const char* model_name = "ProjectItem";
    static constexpr const char* model_description = "Project item.";
    static constexpr auto fields = handler::model::fields(
        VESK_GITHUB_F(ProjectItem, id).description("ID of the project item"),
        VESK_GITHUB_F(ProjectItem, type).description("Type of the project item"),
        VESK_GITHUB_F(ProjectItem, title).description("Title of the project item"),
        VESK_GITHUB_F(ProjectItem, status).description("Status of the project item"),
        VESK_GITHUB_F(ProjectItem, content).description("Content of the project item"),
        VESK_GITHUB_F(ProjectItem, field_values).description("Custom Fields of the project item"),
        VESK_GITHUB_F(ProjectItem, created_at).description("Created at of the project item"),
        VESK_GITHUB_F(ProjectItem, updated_at).description("Updated at of the project item"));

    // One item node of a board page. "Title" (text) and "Status" (single select) set
    // title and status and stay among the field values; empty nodes, nodes without a
    // field name and nodes of other kinds are dropped.
    static ProjectItem from_github(const Json& data);
    // The dictionary form: the eight fields, the content's nine, one map per entry
    // written by its kind ("option_id" always on a single select, a date as ISO text).
    Json model_dump() const;
    // Reads model_dump's form back. An entry of an unknown field type or a number that
    // does not convert is logged (warning) and dropped; any other refusal fails.
    static ProjectItem from_dict(const Json& data);
    friend bool operator==(const ProjectItem&, const ProjectItem&) = default;
};

struct Project {
    std::int64_t number = 0;
    std::string title;
    std::optional<std::string> description;
    std::optional<std::string> resource_path;
    bool closed = false;
    std::string owner;
    std::optional<std::string> creator;
    bool public_ = false;

    static constexpr const char* model_name = "Project";
    static constexpr const char* model_description = "GitHub Project V2 representation.";
    static constexpr auto fields = handler::model::fields(
        VESK_GITHUB_F(Project, number).description("Project number"),
        VESK_GITHUB_F(Project, title).description("Project title"),
        VESK_GITHUB_F(Project, description).description("Project description"),
        VESK_GITHUB_F(Project, resource_path).description("Resource path"),
        VESK_GITHUB_F(Project, closed).default_value(false).description("Whether the project is closed"),
        VESK_GITHUB_F(Project, owner).description("Project owner"),
        VESK_GITHUB_F(Project, creator).description("Project creator"),
        handler::model::field(&Project::public_, "public")
            .default_value(false)
            .description("Whether the project is public"));

    static Project from_dict(const Json& data);
    friend bool operator==(const Project&, const Project&) = default;
};

struct ProjectListMeta {
    std::int64_t total_count = 0;
    std::optional<std::string> start_cursor;
    std::optional<std::string> end_cursor;
    std::optional<std::string> error;

    static constexpr const char* model_name = "ProjectListMeta";
    static constexpr const char* model_description = "Metadata for project list response.";
    static constexpr auto fields = handler::model::fields(
        VESK_GITHUB_F(ProjectListMeta, total_count).default_value(0).description("Total count of projects"),
        VESK_GITHUB_F(ProjectListMeta, start_cursor).description("Start cursor for pagination"),
        VESK_GITHUB_F(ProjectListMeta, end_cursor).description("End cursor for pagination"),
        VESK_GITHUB_F(ProjectListMeta, error).description("Error message if any"));
    friend bool operator==(const ProjectListMeta&, const ProjectListMeta&) = default;
};

#undef VESK_GITHUB_F

}  // namespace vesk_server_plugins::github::entities
