#pragma once
// The records that document the message routes' answers in the route catalogue. The
// routes answer Gmail's own objects (keys in snake case) without building these.
#include <optional>
#include <string>
#include <vector>

#include "vesk_server_plugins/handler/model/model.hpp"

namespace vesk_server_plugins::google_mail::responses {

namespace model = handler::model;

inline auto empty_texts() { return std::vector<std::string>{}; }

struct SimpleEmailResponse {
    std::string id;
    std::string thread_id;
    std::vector<std::string> label_ids;

    static constexpr const char* model_name = "SimpleEmailResponse";
    static constexpr const char* model_description = "Google Mail Email Response.";
    static constexpr bool plain_record = true;
    static constexpr auto fields = model::fields(
        model::field(&SimpleEmailResponse::id, "id").description("The ID of the email."),
        model::field(&SimpleEmailResponse::thread_id, "thread_id").description("The ID of the thread the email belongs to."),
        model::field(&SimpleEmailResponse::label_ids, "label_ids")
            .default_factory(empty_texts)
            .description("List of labels applied to the email."));
};

struct Header {
    std::string name;
    std::string value;

    static constexpr const char* model_name = "Header";
    static constexpr const char* model_description = "Header of an email message.";
    static constexpr bool plain_record = true;
    static constexpr auto fields =
        model::fields(model::field(&Header::name, "name").description("The name of the header."),
                      model::field(&Header::value, "value").description("The value of the header."));
};

struct Body {
    int size = 0;
    std::optional<std::string> data;
    std::optional<std::string> attachment_id;

    static constexpr const char* model_name = "Body";
    static constexpr const char* model_description = "Body of an email message part.";
    static constexpr bool plain_record = true;
    static constexpr auto fields = model::fields(
        model::field(&Body::size, "size").description("The size of the body."),
        model::field(&Body::data, "data").description("The data of the body, if available."),
        model::field(&Body::attachment_id, "attachment_id").description("The attachment ID, if applicable."));
};

inline auto empty_headers() { return std::vector<Header>{}; }

struct Part {
    std::string part_id;
    std::string mime_type;
    std::optional<std::string> filename;
    std::vector<Header> headers;
    Body body;

    static constexpr const char* model_name = "Part";
    static constexpr const char* model_description = "A part of an email message, such as an attachment or body section.";
    static constexpr bool plain_record = true;
    static constexpr auto fields = model::fields(
        model::field(&Part::part_id, "part_id").description("Unique ID for the part."),
        model::field(&Part::mime_type, "mime_type").description("MIME type of the part."),
        model::field(&Part::filename, "filename").description("Name of the file, if applicable."),
        model::field(&Part::headers, "headers").default_factory(empty_headers).description("Headers associated with the part."),
        model::field(&Part::body, "body").description("Body of the part."));
};

struct Payload {
    std::string part_id;
    std::string mime_type;
    std::optional<std::string> filename;
    std::vector<Header> headers;
    Body body;
    std::vector<Part> parts;

    static constexpr const char* model_name = "Payload";
    static constexpr const char* model_description = "Payload containing the content and structure of the email message.";
    static constexpr bool plain_record = true;
    static constexpr auto fields = model::fields(
        model::field(&Payload::part_id, "part_id").default_value("").description("ID of the payload part."),
        model::field(&Payload::mime_type, "mime_type").description("MIME type of the payload."),
        model::field(&Payload::filename, "filename").description("Filename of the payload, if applicable."),
        model::field(&Payload::headers, "headers")
            .default_factory(empty_headers)
            .description("Headers associated with the payload."),
        model::field(&Payload::body, "body").description("Body of the payload."),
        model::field(&Payload::parts, "parts")
            .default_factory([] { return std::vector<Part>{}; })
            .description("List of parts in the payload."));
};

struct Emails {
    std::string id;
    std::string thread_id;
    std::vector<std::string> label_ids;
    std::string snippet;
    Payload payload;
    int size_estimate = 0;
    std::string history_id;
    std::string internal_date;

    static constexpr const char* model_name = "Emails";
    static constexpr const char* model_description = "Google Mail Message Details.";
    static constexpr bool plain_record = true;
    static constexpr auto fields = model::fields(
        model::field(&Emails::id, "id").description("The ID of the email."),
        model::field(&Emails::thread_id, "thread_id").description("The ID of the thread the email belongs to."),
        model::field(&Emails::label_ids, "label_ids")
            .default_factory(empty_texts)
            .description("List of labels applied to the email."),
        model::field(&Emails::snippet, "snippet").default_value("").description("Snippet of the email."),
        model::field(&Emails::payload, "payload").description("Payload containing the content of the email."),
        model::field(&Emails::size_estimate, "size_estimate").description("Estimated size of the email."),
        model::field(&Emails::history_id, "history_id").description("History ID of the email."),
        model::field(&Emails::internal_date, "internal_date").description("Internal date of the email."));
};

struct ListEmailsResponse {
    std::vector<SimpleEmailResponse> messages;
    std::optional<std::string> next_page_token;
    int result_size_estimate = 0;

    static constexpr const char* model_name = "ListEmailsResponse";
    static constexpr const char* model_description = "Google Mail list_emails Response.";
    static constexpr bool plain_record = true;
    static constexpr auto fields = model::fields(
        model::field(&ListEmailsResponse::messages, "messages")
            .default_factory([] { return std::vector<SimpleEmailResponse>{}; })
            .description("List of messages."),
        model::field(&ListEmailsResponse::next_page_token, "next_page_token")
            .description("Token for the next page of results."),
        model::field(&ListEmailsResponse::result_size_estimate, "result_size_estimate")
            .description("Estimated size of the result."));
};

struct GetEmailResponse {
    std::string id;
    Emails message;

    static constexpr const char* model_name = "GetEmailResponse";
    static constexpr const char* model_description = "Google Mail get_email_details Response.";
    static constexpr bool plain_record = true;
    static constexpr auto fields =
        model::fields(model::field(&GetEmailResponse::id, "id").description("The ID of the message."),
                      model::field(&GetEmailResponse::message, "message").description("Details of the message."));
};

struct ModifyEmailResponse {
    std::string id;
    std::string thread_id;
    std::vector<std::string> label_ids;
    std::string snippet;
    int size_estimate = 0;
    std::string history_id;
    std::string internal_date;

    static constexpr const char* model_name = "ModifyEmailResponse";
    static constexpr const char* model_description = "Google Mail modify_email Response.";
    static constexpr bool plain_record = true;
    static constexpr auto fields = model::fields(
        model::field(&ModifyEmailResponse::id, "id").description("The ID of the message."),
        model::field(&ModifyEmailResponse::thread_id, "thread_id")
            .description("The ID of the thread the message belongs to."),
        model::field(&ModifyEmailResponse::label_ids, "label_ids")
            .default_factory(empty_texts)
            .description("List of labels applied to the message."),
        model::field(&ModifyEmailResponse::snippet, "snippet").default_value("").description("Snippet of the message."),
        model::field(&ModifyEmailResponse::size_estimate, "size_estimate").description("Estimated size of the message."),
        model::field(&ModifyEmailResponse::history_id, "history_id").description("History ID of the message."),
        model::field(&ModifyEmailResponse::internal_date, "internal_date")
            .description("Internal epoch date of the message."));
};

struct DeleteEmailResponse {
    std::string message;
    std::string email_id;

    static constexpr const char* model_name = "DeleteEmailResponse";
    static constexpr const char* model_description = "Google Mail delete_email Response.";
    static constexpr bool plain_record = true;
    static constexpr auto fields = model::fields(
        model::field(&DeleteEmailResponse::message, "message")
            .description("Message indicating the email has been deleted permanently."),
        model::field(&DeleteEmailResponse::email_id, "email_id")
            .description("The ID of the email that was deleted permanently."));
};

struct TrashEmailResponse {
    std::string message;
    std::string email_id;

    static constexpr const char* model_name = "TrashEmailResponse";
    static constexpr const char* model_description = "Google Mail trash_email Response.";
    static constexpr bool plain_record = true;
    static constexpr auto fields = model::fields(
        model::field(&TrashEmailResponse::message, "message")
            .description("Message indicating the email has been moved to trash."),
        model::field(&TrashEmailResponse::email_id, "email_id").description("The ID of the email that was moved to trash."));
};

}  // namespace vesk_server_plugins::google_mail::responses
