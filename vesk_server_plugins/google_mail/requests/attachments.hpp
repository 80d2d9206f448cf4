#pragma once
// This module contains the Google Mail Attachments request models.
#include <optional>
#include <string>

#include "vesk_server_plugins/handler/model.hpp"

namespace vesk_server_plugins::google_mail::requests {

struct GetAttachmentsRequest : handler::BaseRequestModel {
    std::optional<std::string> message_id;
    std::optional<std::string> attachment_id;

    static constexpr const char* model_name = "GetAttachmentsRequest";
    static constexpr const char* model_description = "Get Attachments request model.";
    static constexpr auto fields = handler::model::fields<handler::BaseRequestModel>(
        handler::model::field(&GetAttachmentsRequest::message_id, "message_id")
            .not_nullable()
            .description("ID of the message to retrieve attachments from."),
        handler::model::field(&GetAttachmentsRequest::attachment_id, "attachment_id")
            .not_nullable()
            .description("ID of the attachment to retrieve."));
};

}  // namespace vesk_server_plugins::google_mail::requests
