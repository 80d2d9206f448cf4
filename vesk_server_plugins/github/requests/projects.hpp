#pragma once
// Projects Request Body: the list of an organisation's Projects V2 boards.
#include <optional>
#include <string>

#include "vesk_server_plugins/github/requests/common.hpp"
#include "vesk_server_plugins/github/tasks/project_item_filters.hpp"

namespace vesk_server_plugins::github::requests {

enum class PermissionLevel { ADMIN, READ, WRITE };
constexpr auto describe_enum(PermissionLevel) {
    using handler::model::value;
    return handler::model::enumeration<PermissionLevel>(value(PermissionLevel::ADMIN, "ADMIN"),
                                                        value(PermissionLevel::READ, "READ"),
                                                        value(PermissionLevel::WRITE, "WRITE"))
        .description("Permission levels for GitHub projects.");
}

enum class OrderByDirection { ASC, DESC };
constexpr auto describe_enum(OrderByDirection) {
    using handler::model::value;
    return handler::model::enumeration<OrderByDirection>(value(OrderByDirection::ASC, "ASC"),
                                                         value(OrderByDirection::DESC, "DESC"))
        .description("Order by direction.");
}

enum class OrderByField { CREATED_AT, NUMBER, TITLE, UPDATED_AT };
constexpr auto describe_enum(OrderByField) {
    using handler::model::value;
    return handler::model::enumeration<OrderByField>(value(OrderByField::CREATED_AT, "CREATED_AT"),
                                                     value(OrderByField::NUMBER, "NUMBER"),
                                                     value(OrderByField::TITLE, "TITLE"),
                                                     value(OrderByField::UPDATED_AT, "UPDATED_AT"))
        .description("Order by field.");
}

struct GithubProjectBaseRequest : handler::BaseRequestModel {
    std::string organization;
    std::int64_t number = 0;
    std::optional<std::int64_t> per_page = constant::DEFAULT_ITEM_PER_PAGE;
    std::optional<std::int64_t> page = constant::DEFAULT_PAGE;
    std::optional<bool> force_new = false;

    static constexpr const char* model_name = "GithubProjectBaseRequest";
    static constexpr const char* model_description = "Github Projects V2 Base Request.";
    static constexpr auto fields = handler::model::fields<handler::BaseRequestModel>(
        handler::model::field(&GithubProjectBaseRequest::organization, "organization")
            .description("The organization that owns the project."),
        handler::model::field(&GithubProjectBaseRequest::number, "number").description("The number of the project."),
        handler::model::field(&GithubProjectBaseRequest::per_page, "per_page")
            .default_value(constant::DEFAULT_ITEM_PER_PAGE)
            .ge(constant::MINIMUM_ITEM_PER_PAGE)
            .le(constant::MAXIMUM_ITEM_PER_PAGE)
            .description("The number of items to return per page (max " VESK_GITHUB_PER_PAGE_TEXT ")."),
        handler::model::field(&GithubProjectBaseRequest::page, "page")
            .default_value(constant::DEFAULT_PAGE)
            .ge(1)
            .description("The page number to return."),
        handler::model::field(&GithubProjectBaseRequest::force_new, "force_new")
            .default_value(false)
            .description("If True, forces a new query to the API and updates the cache."));
};

struct GithubListProjectCardsRequest : GithubProjectBaseRequest {
    std::optional<std::string> status;
    std::optional<std::string> type;
    std::optional<std::string> created_at_from;
    std::optional<std::string> created_at_to;
    std::optional<std::string> updated_at_from;
    std::optional<std::string> updated_at_to;
    std::optional<std::vector<tasks::get_list_project_items_task::CustomFieldFilter>> filters;
    std::optional<bool> summarize = false;
    std::optional<std::vector<std::string>> callback_urls;

    static void validate_model(GithubListProjectCardsRequest& request) {
        validate_fields_datetime_iso_8601({{"created_at_from", &request.created_at_from},
                                           {"created_at_to", &request.created_at_to},
                                           {"updated_at_from", &request.updated_at_from},
                                           {"updated_at_to", &request.updated_at_to}});
    }

    static constexpr const char* model_name = "GithubListProjectCardsRequest";
    static constexpr const char* model_description = "Github List Project Cards Request Body.";
    static constexpr auto fields = handler::model::fields<GithubProjectBaseRequest>(
        handler::model::field(&GithubListProjectCardsRequest::status, "status").description("Status of the project item"),
        handler::model::field(&GithubListProjectCardsRequest::type, "type").description("Type of the project item"),
        handler::model::field(&GithubListProjectCardsRequest::created_at_from, "created_at_from")
            .description("Filter item created at from (ISO 8601 format: YYYY-MM-DDTHH:MM:SSZ)"),
        handler::model::field(&GithubListProjectCardsRequest::created_at_to, "created_at_to")
            .description("Filter item created at to (ISO 8601 format: YYYY-MM-DDTHH:MM:SSZ)"),
        handler::model::field(&GithubListProjectCardsRequest::updated_at_from, "updated_at_from")
            .description("Filter item updated at from (ISO 8601 format: YYYY-MM-DDTHH:MM:SSZ)"),
        handler::model::field(&GithubListProjectCardsRequest::updated_at_to, "updated_at_to")
            .description("Filter item updated at to (ISO 8601 format: YYYY-MM-DDTHH:MM:SSZ)"),
        handler::model::field(&GithubListProjectCardsRequest::filters, "filters")
            .description("Filters to apply to the project items"),
        handler::model::field(&GithubListProjectCardsRequest::summarize, "summarize")
            .default_value(false)
            .description("Whether to summarize the project items"),
        handler::model::field(&GithubListProjectCardsRequest::callback_urls, "callback_urls")
            .description("List of callback URLs to receive the response. After the task is completed, the response will "
                         "be sent to the callback URLs as a POST request."));
};

struct GithubListProjectBaseRequest : handler::BaseRequestModel {
    std::string organization;
    std::optional<std::string> query;
    std::optional<PermissionLevel> min_permission_level;

    static constexpr const char* model_name = "GithubListProjectBaseRequest";
    static constexpr const char* model_description = "Github List Project Base Request.";
    static constexpr auto fields = handler::model::fields<handler::BaseRequestModel>(
        handler::model::field(&GithubListProjectBaseRequest::organization, "organization").description("Organization name"),
        handler::model::field(&GithubListProjectBaseRequest::query, "query").description("Query to search for"),
        handler::model::field(&GithubListProjectBaseRequest::min_permission_level, "min_permission_level")
            .description("Minimum permission level"));
};

// The cursor fields follow the organisation's: the cursor base is the earlier base.
struct GithubListProjectsRequest : GithubListProjectBaseRequest {
    std::optional<std::int64_t> per_page = constant::DEFAULT_ITEM_PER_PAGE;
    std::optional<std::string> cursor;
    std::optional<bool> from_last = false;
    std::optional<OrderByField> order_by;
    std::optional<OrderByDirection> direction;

    static constexpr const char* model_name = "GithubListProjectsRequest";
    static constexpr const char* model_description = "Github List Projects Request Body.";
    static constexpr auto fields = handler::model::fields<GithubListProjectBaseRequest>(
        handler::model::field(&GithubListProjectsRequest::per_page, "per_page")
            .default_value(constant::DEFAULT_ITEM_PER_PAGE)
            .ge(constant::MINIMUM_ITEM_PER_PAGE)
            .le(constant::MAXIMUM_ITEM_PER_PAGE)
            .description("The number of results per page (max " VESK_GITHUB_PER_PAGE_TEXT ")."),
        handler::model::field(&GithubListProjectsRequest::cursor, "cursor").description("Returns the next page of items."),
        handler::model::field(&GithubListProjectsRequest::from_last, "from_last")
            .default_value(false)
            .description("Used to paginate in reverse."),
        handler::model::field(&GithubListProjectsRequest::order_by, "order_by").description("Sorts the results by the given field."),
        handler::model::field(&GithubListProjectsRequest::direction, "direction")
            .description("The direction in which to order the results by."));
};

}  // namespace vesk_server_plugins::github::requests
