#pragma once
// The body of POST /list_groups.
#include <optional>
#include <string>

#include "vesk_server_plugins/handler/model.hpp"

namespace vesk_server_plugins::google_admin::requests {

struct ListGroupsRequest : handler::BaseRequestModel {
    std::string email;
    std::optional<std::string> cursor;

    static constexpr const char* model_name = "ListGroupsRequest";
    static constexpr const char* model_description = "List groups request model.";
    static constexpr auto fields = handler::model::fields<handler::BaseRequestModel>(
        handler::model::field(&ListGroupsRequest::email, "email").description("Email of the user to list groups for"),
        handler::model::field(&ListGroupsRequest::cursor, "cursor").description("Cursor for pagination"));
};

}  // namespace vesk_server_plugins::google_admin::requests
