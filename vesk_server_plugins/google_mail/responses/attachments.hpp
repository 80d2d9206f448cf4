#pragma once
// Google Mail Attachments Route: the size and base64url data of one attachment body.
// No route declares it and nothing builds it.
#include <string>

#include "vesk_server_plugins/handler/model/model.hpp"

namespace vesk_server_plugins::google_mail::responses {

struct Attachments {
    int size = 0;
    std::string data;

    static constexpr const char* model_name = "Attachments";
    static constexpr const char* model_description = "Google Mail Attachments Response.";
    static constexpr bool plain_record = true;
    static constexpr auto fields = handler::model::fields(
        handler::model::field(&Attachments::size, "size").description("The size of the attachment in bytes."),
        handler::model::field(&Attachments::data, "data")
            .description("The body data of a MIME message part as a base64url encoded string.             May be empty "
                         "for MIME container types that have no message body             or when the body data is sent as "
                         "a separate attachment.             An attachment ID is present if the body data is contained in "
                         "a separate attachment."));
};

}  // namespace vesk_server_plugins::google_mail::responses
