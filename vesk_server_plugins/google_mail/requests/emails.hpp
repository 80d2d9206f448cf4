#pragma once
// The bodies of the message routes. Data only, nothing required; an `email_id` may be
// left out but an explicit null is refused. The send body holds files and is read
// from a multipart form, the others from a JSON object.
#include <optional>
#include <string>
#include <vector>

#include "vesk_server_plugins/google_mail/requests/drafts.hpp"

namespace vesk_server_plugins::google_mail::requests {

struct CreateEmailsRequest : BaseEmailRequest {
    std::optional<std::string> in_reply_to;
    std::optional<std::string> references;
    std::optional<std::string> thread_id;

    static constexpr const char* model_name = "CreateEmailsRequest";
    static constexpr const char* model_description = "Create Emails request model.";
    static constexpr auto fields = model::fields<BaseEmailRequest>(
        model::field(&CreateEmailsRequest::in_reply_to, "in_reply_to")
            .description("Message ID of the email being replied to. Used for threading replies."),
        model::field(&CreateEmailsRequest::references, "references")
            .description("References header for email threading. Contains space-separated Message-IDs"
                         "             of all emails in the conversation thread (chronological order)."
                         "             For simple reply: same as in_reply_to. For long threads: '<msg1> <msg2> <msg3>'."
                         "             Optional for Gmail (uses threadId primarily), but recommended for compatibility"
                         " with other email clients."),
        model::field(&CreateEmailsRequest::thread_id, "thread_id")
            .description("Thread ID to associate this email with an existing conversation thread."));
};

struct ListEmailsRequest : handler::BaseRequestModel {
    std::optional<bool> include_spam_trash;
    std::optional<std::string> label_ids;
    std::optional<int> max_results;
    std::optional<std::string> page_token;
    std::optional<std::string> query;

    static constexpr const char* model_name = "ListEmailsRequest";
    static constexpr const char* model_description = "List Emails request model.";
    static constexpr auto fields = model::fields<handler::BaseRequestModel>(
        model::field(&ListEmailsRequest::include_spam_trash, "include_spam_trash")
            .default_value(false)
            .description("Include Emails in spam and trash."),
        model::field(&ListEmailsRequest::label_ids, "label_ids").description("Only return Emails with these label IDs."),
        model::field(&ListEmailsRequest::max_results, "max_results").description("Maximum number of Emails to return."),
        model::field(&ListEmailsRequest::page_token, "page_token")
            .description("Page token to retrieve the next page of results."),
        model::field(&ListEmailsRequest::query, "query")
            .description("Only return Emails matching the specified query."
                         "             For more information, see the Gmail API documentation."));
};

struct GetEmailDetailsRequest : handler::BaseRequestModel {
    std::optional<std::string> email_id;
    std::optional<std::string> format;
    std::optional<std::vector<std::string>> metadata_headers;
    std::optional<bool> decode;

    static constexpr const char* model_name = "GetEmailDetailsRequest";
    static constexpr const char* model_description = "Get Email Details request model.";
    static constexpr auto fields = model::fields<handler::BaseRequestModel>(
        model::field(&GetEmailDetailsRequest::email_id, "email_id").not_nullable().description("ID of the email to retrieve."),
        model::field(&GetEmailDetailsRequest::format, "format")
            .default_value("full")
            .description("Format of the email. Can be 'full', 'raw', 'metadata', or 'minimal'."),
        model::field(&GetEmailDetailsRequest::metadata_headers, "metadata_headers")
            .description("List of headers to return in the metadata format."),
        model::field(&GetEmailDetailsRequest::decode, "decode")
            .default_value(false)
            .description("Decode the email body."
                         "             If set to True, the email body will be decoded from base64url encoding,"
                         "                 you will get the email body as a string."));
};

struct ModifyEmailRequest : handler::BaseRequestModel {
    std::optional<std::string> email_id;
    std::optional<std::vector<std::string>> add_labels;
    std::optional<std::vector<std::string>> remove_labels;

    static constexpr const char* model_name = "ModifyEmailRequest";
    static constexpr const char* model_description = "Modify Email request model.";
    static constexpr auto fields = model::fields<handler::BaseRequestModel>(
        model::field(&ModifyEmailRequest::email_id, "email_id").not_nullable().description("ID of the email to modify."),
        model::field(&ModifyEmailRequest::add_labels, "add_labels").description("List of labels to add to the email."),
        model::field(&ModifyEmailRequest::remove_labels, "remove_labels")
            .description("List of labels to remove from the email."));
};

struct DeleteEmailRequest : handler::BaseRequestModel {
    std::optional<std::string> email_id;

    static constexpr const char* model_name = "DeleteEmailRequest";
    static constexpr const char* model_description = "Delete Email request model.";
    static constexpr auto fields = model::fields<handler::BaseRequestModel>(
        model::field(&DeleteEmailRequest::email_id, "email_id").not_nullable().description("ID of the email to delete."));
};

struct TrashEmailRequest : handler::BaseRequestModel {
    std::optional<std::string> email_id;

    static constexpr const char* model_name = "TrashEmailRequest";
    static constexpr const char* model_description = "Trash Email request model.";
    static constexpr auto fields = model::fields<handler::BaseRequestModel>(
        model::field(&TrashEmailRequest::email_id, "email_id").not_nullable().description("ID of the email to move to trash."));
};

struct UntrashEmailRequest : handler::BaseRequestModel {
    std::optional<std::string> email_id;

    static constexpr const char* model_name = "UntrashEmailRequest";
    static constexpr const char* model_description = "Untrash Email request model.";
    static constexpr auto fields = model::fields<handler::BaseRequestModel>(
        model::field(&UntrashEmailRequest::email_id, "email_id")
            .not_nullable()
            .description("ID of the email to move out of trash."));
};

}  // namespace vesk_server_plugins::google_mail::requests
