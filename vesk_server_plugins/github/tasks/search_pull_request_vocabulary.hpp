#pragma once
// The vocabularies of the multi-repository pull-request search: the states and orders a
// caller may ask for and the fields of a pull-request record. The request models and the
// search task both speak them, so they stand here apart from the task.
#include <array>

#include "vesk_server_plugins/handler/model/enumeration.hpp"

namespace vesk_server_plugins::github::tasks::search_pull_requests_task {

enum class PrState { OPEN, CLOSED, ALL };
constexpr auto describe_enum(PrState) {
    return handler::model::enumeration<PrState>(handler::model::value(PrState::OPEN, "open"),
                                                handler::model::value(PrState::CLOSED, "closed"),
                                                handler::model::value(PrState::ALL, "all"))
        .description("Pull request state model.");
}

enum class PrOrderBy { CREATED, UPDATED, POPULARITY, LONG_RUNNING };
constexpr auto describe_enum(PrOrderBy) {
    return handler::model::enumeration<PrOrderBy>(handler::model::value(PrOrderBy::CREATED, "created"),
                                                  handler::model::value(PrOrderBy::UPDATED, "updated"),
                                                  handler::model::value(PrOrderBy::POPULARITY, "popularity"),
                                                  handler::model::value(PrOrderBy::LONG_RUNNING, "long-running"))
        .description("Pull request order by model.");
}

enum class PullRequestFields {
    REPOSITORY, NUMBER, TITLE, AUTHOR, BODY, STATE, DRAFT, URL, LABELS, MILESTONE,
    ASSIGNEE, ASSIGNEES, CREATED_AT, MERGED_AT, UPDATED_AT, PROJECT_DETAILS
};
constexpr auto describe_enum(PullRequestFields) {
    using handler::model::value;
    using F = PullRequestFields;
    return handler::model::enumeration<F>(
               value(F::REPOSITORY, "repository"), value(F::NUMBER, "number"), value(F::TITLE, "title"),
               value(F::AUTHOR, "author"), value(F::BODY, "body"), value(F::STATE, "state"), value(F::DRAFT, "draft"),
               value(F::URL, "url"), value(F::LABELS, "labels"), value(F::MILESTONE, "milestone"),
               value(F::ASSIGNEE, "assignee"), value(F::ASSIGNEES, "assignees"), value(F::CREATED_AT, "created_at"),
               value(F::MERGED_AT, "merged_at"), value(F::UPDATED_AT, "updated_at"),
               value(F::PROJECT_DETAILS, "project_details"))
        .description("Pull request fields model.");
}

// Every field (ASSIGNEES before ASSIGNEE). The search's own default when the caller
// names no fields is number, title and url.
inline constexpr std::array<PullRequestFields, 16> CORE_FIELDS = {
    PullRequestFields::REPOSITORY, PullRequestFields::NUMBER,     PullRequestFields::TITLE,
    PullRequestFields::AUTHOR,     PullRequestFields::BODY,       PullRequestFields::STATE,
    PullRequestFields::DRAFT,      PullRequestFields::URL,        PullRequestFields::LABELS,
    PullRequestFields::MILESTONE,  PullRequestFields::ASSIGNEES,  PullRequestFields::ASSIGNEE,
    PullRequestFields::CREATED_AT, PullRequestFields::MERGED_AT,  PullRequestFields::UPDATED_AT,
    PullRequestFields::PROJECT_DETAILS};

}  // namespace vesk_server_plugins::github::tasks::search_pull_requests_task
