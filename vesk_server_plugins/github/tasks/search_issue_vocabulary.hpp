#pragma once
// The vocabularies of the multi-repository issue search: the states and orders a caller
// may ask for and the fields of an issue record. The request models and the search task
// both speak them, so they stand here apart from the task.
#include <array>

#include "vesk_server_plugins/handler/model/enumeration.hpp"

namespace vesk_server_plugins::github::tasks::search_issues_task {

enum class IssueState { OPEN, CLOSED, ALL };
constexpr auto describe_enum(IssueState) {
    return handler::model::enumeration<IssueState>(handler::model::value(IssueState::OPEN, "open"),
                                                   handler::model::value(IssueState::CLOSED, "closed"),
                                                   handler::model::value(IssueState::ALL, "all"))
        .description("REST API issue state model.");
}

enum class IssueOrderBy { CREATED, UPDATED, COMMENTS };
constexpr auto describe_enum(IssueOrderBy) {
    return handler::model::enumeration<IssueOrderBy>(handler::model::value(IssueOrderBy::CREATED, "created"),
                                                     handler::model::value(IssueOrderBy::UPDATED, "updated"),
                                                     handler::model::value(IssueOrderBy::COMMENTS, "comments"))
        .description("REST API issue order by model.");
}

enum class IssueFields {
    REPOSITORY, NUMBER, TITLE, CREATOR, BODY, STATE, URL, LABELS, MILESTONE, COMMENTS,
    ASSIGNEE, ASSIGNEES, CREATED_AT, UPDATED_AT, PROJECT_DETAILS
};
constexpr auto describe_enum(IssueFields) {
    using handler::model::value;
    return handler::model::enumeration<IssueFields>(
               value(IssueFields::REPOSITORY, "repository"), value(IssueFields::NUMBER, "number"),
               value(IssueFields::TITLE, "title"), value(IssueFields::CREATOR, "creator"),
               value(IssueFields::BODY, "body"), value(IssueFields::STATE, "state"), value(IssueFields::URL, "url"),
               value(IssueFields::LABELS, "labels"), value(IssueFields::MILESTONE, "milestone"),
               value(IssueFields::COMMENTS, "comments"), value(IssueFields::ASSIGNEE, "assignee"),
               value(IssueFields::ASSIGNEES, "assignees"), value(IssueFields::CREATED_AT, "created_at"),
               value(IssueFields::UPDATED_AT, "updated_at"), value(IssueFields::PROJECT_DETAILS, "project_details"))
        .description("REST API issue fields model.");
}

// The default field selection (ASSIGNEES before ASSIGNEE, unlike the enumeration).
inline constexpr std::array<IssueFields, 15> CORE_FIELDS = {
    IssueFields::REPOSITORY, IssueFields::NUMBER,    IssueFields::TITLE,     IssueFields::CREATOR,
    IssueFields::BODY,       IssueFields::STATE,     IssueFields::URL,       IssueFields::LABELS,
    IssueFields::MILESTONE,  IssueFields::COMMENTS,  IssueFields::ASSIGNEES, IssueFields::ASSIGNEE,
    IssueFields::CREATED_AT, IssueFields::UPDATED_AT, IssueFields::PROJECT_DETAILS};

}  // namespace vesk_server_plugins::github::tasks::search_issues_task
