#pragma once
// Projects Request Body: the list of an organisation's Projects V2 boards.
#include <optional>
#include <string>

#include "vesk_server_plugins/github/requests/common.hpp"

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
