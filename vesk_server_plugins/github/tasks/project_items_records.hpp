/*
 * Pairs the plain members of each record with a constexpr `fields` table, from which the handler
 * model reads and writes its JSON. A member and its table entry have to be changed together. The
 * parameter is read from JSON and then steers the filtering and the payload, while the summary is
 * built in C++ and only written out.
 */
#pragma once
// The records of a board's request: the parameter of the items load (its filters, the
// summary switch and the callback URLs) and the summary of the kept items.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/github/tasks/project_item_filters.hpp"
#include "vesk_server_plugins/handler/model/model.hpp"

namespace vesk_server_plugins::github::tasks::get_list_project_items_task {

using vesk_core::Json;

// The JSON name is the member's spelling, so renaming a member changes the transport form too;
// `type_` is passed with its underscore.
#define VESK_PROJECT_F(TYPE, MEMBER) handler::model::field(&TYPE::MEMBER, #MEMBER)

// Get items from project parameter.
struct GetItemsFromProjectParameter {
    // Null means no filter; an empty text is still compared with the items' status.
    std::optional<std::string> status;
    // Null and an empty text both mean no filter.
    std::optional<std::string> type_;
    // This and the next three bounds are compared as text with the item's own dates, so they
    // should be written in the same format as those.
    std::optional<std::string> created_at_from;
    std::optional<std::string> created_at_to;
    std::optional<std::string> updated_at_from;
    std::optional<std::string> updated_at_to;
    // Null and an empty list both keep every item.
    std::optional<std::vector<CustomFieldFilter>> custom_fields_filter;
    // Also decides the shape of a failed load's payload. The default stands here for records built
    // in C++ and again in the table for parsed ones.
    bool summarize = false;
    std::optional<std::vector<std::string>> callback_urls;

    static constexpr const char* model_description = "Get items from project parameter.";
    static constexpr auto fields = handler::model::fields(
        VESK_PROJECT_F(GetItemsFromProjectParameter, status), VESK_PROJECT_F(GetItemsFromProjectParameter, type_),
        VESK_PROJECT_F(GetItemsFromProjectParameter, created_at_from),
        VESK_PROJECT_F(GetItemsFromProjectParameter, created_at_to),
        VESK_PROJECT_F(GetItemsFromProjectParameter, updated_at_from),
        VESK_PROJECT_F(GetItemsFromProjectParameter, updated_at_to),
        VESK_PROJECT_F(GetItemsFromProjectParameter, custom_fields_filter),
        VESK_PROJECT_F(GetItemsFromProjectParameter, summarize).default_value(false),
        VESK_PROJECT_F(GetItemsFromProjectParameter, callback_urls));

    // Validation of the transport form (members not declared dropped); throws
    // vesk_core::RequestValidationError located under "parameter".
    static GetItemsFromProjectParameter from_json(const Json& mapping);
    Json to_json() const;
    friend bool operator==(const GetItemsFromProjectParameter&, const GetItemsFromProjectParameter&) = default;
};

struct ProjectSummaryField {
    std::string field_name;
    // Maps each value text to its count, filled from the largest count down.
    handler::model::JsonObject summaries;
    static constexpr const char* model_description = "Project summary field.";
    static constexpr auto fields = handler::model::fields(
        VESK_PROJECT_F(ProjectSummaryField, field_name).description("Field name"),
        VESK_PROJECT_F(ProjectSummaryField, summaries).description("Dictionary value"));
    friend bool operator==(const ProjectSummaryField&, const ProjectSummaryField&) = default;
};

struct ProjectSummary {
    // The length of the list that was summarised, which need not equal the sum of the counts
    // below.
    std::int64_t total_items = 0;
    std::vector<ProjectSummaryField> summary_fields;
    static constexpr const char* model_description = "Project summary.";
    static constexpr auto fields = handler::model::fields(
        VESK_PROJECT_F(ProjectSummary, total_items).description("Total number of items in the project"),
        VESK_PROJECT_F(ProjectSummary, summary_fields).description("Summary fields"));
    Json to_json() const;
    friend bool operator==(const ProjectSummary&, const ProjectSummary&) = default;
};

#undef VESK_PROJECT_F

}  // namespace vesk_server_plugins::github::tasks::get_list_project_items_task
