#pragma once
// The bodies of the draft routes, and BaseEmailRequest, the seven composing fields that
// the send body shares with the draft create and update bodies. Data only: no bounds,
// no validators; nothing is required. An identifier (`draft_id`) may be left out but an
// explicit null is refused. The models holding files are read from a multipart form.
#include <optional>
#include <string>
#include <vector>

#include "vesk_server_plugins/handler/input.hpp"
#include "vesk_server_plugins/handler/model.hpp"

namespace vesk_server_plugins::google_mail::requests {

namespace model = handler::model;

struct BaseEmailRequest : handler::BaseRequestModel {
    std::optional<std::vector<std::string>> mail_to;
    std::optional<std::vector<std::string>> mail_cc;
    std::optional<std::vector<std::string>> mail_bcc;
    std::optional<std::string> mail_from;
    std::optional<std::string> mail_subject;
    std::optional<std::string> mail_body;
    std::optional<std::vector<handler::InputFile>> mail_attachments;

    static constexpr const char* model_name = "BaseEmailRequest";
    static constexpr const char* model_description = "Base request model for email drafts.";
    static constexpr auto fields = model::fields<handler::BaseRequestModel>(
        model::field(&BaseEmailRequest::mail_to, "mail_to")
            .description("A list of recipient email addresses (TO field).\n"
                         "            Each item must be a string containing a valid email address."),
        model::field(&BaseEmailRequest::mail_cc, "mail_cc")
            .description("A list of email addresses (carbon copy).\n"
                         "            Each item must be a string containing a valid email address."),
        model::field(&BaseEmailRequest::mail_bcc, "mail_bcc")
            .description("A list of email addresses (blind carbon copy).\n"
                         "            Each item must be a string containing a valid email address."),
        model::field(&BaseEmailRequest::mail_from, "mail_from")
            .description("Sender email address. If provided, has to be a valid email address. You can use aliases."),
        model::field(&BaseEmailRequest::mail_subject, "mail_subject").description("Subject of the email."),
        model::field(&BaseEmailRequest::mail_body, "mail_body").description("Body of the email. Can be plain text or HTML."),
        model::field(&BaseEmailRequest::mail_attachments, "mail_attachments")
            .description("List of files to attach to the email. Each file should be an InputFile object."));
};

struct CreateDraftRequest : BaseEmailRequest {
    static constexpr const char* model_name = "CreateDraftRequest";
    static constexpr const char* model_description = "Create draft request model.";
    static constexpr auto fields = model::fields<BaseEmailRequest>();
};

struct GetDraftRequest : handler::BaseRequestModel {
    std::optional<std::string> draft_id;
    std::optional<std::string> format;
    std::optional<bool> decode;

    static constexpr const char* model_name = "GetDraftRequest";
    static constexpr const char* model_description = "Get draft request model.";
    static constexpr auto fields = model::fields<handler::BaseRequestModel>(
        model::field(&GetDraftRequest::draft_id, "draft_id").not_nullable().description("ID of the draft to retrieve."),
        model::field(&GetDraftRequest::format, "format")
            .default_value("full")
            .description("Format of the draft. Can be 'full', 'raw', 'metadata', or 'minimal'."),
        model::field(&GetDraftRequest::decode, "decode")
            .default_value(false)
            .description("Decode the draft body."
                         "             If set to True, the draft body will be decoded from base64url encoding,"
                         "                 you will get the draft body as a string."));
};

struct ListDraftRequest : handler::BaseRequestModel {
    std::optional<bool> include_spam_trash;
    std::optional<int> max_results;
    std::optional<std::string> page_token;
    std::optional<std::string> query;

    static constexpr const char* model_name = "ListDraftRequest";
    static constexpr const char* model_description = "List drafts request model.";
    static constexpr auto fields = model::fields<handler::BaseRequestModel>(
        model::field(&ListDraftRequest::include_spam_trash, "include_spam_trash")
            .default_value(false)
            .description("Include drafts in spam and trash."),
        model::field(&ListDraftRequest::max_results, "max_results").description("Maximum number of drafts to return."),
        model::field(&ListDraftRequest::page_token, "page_token").description("Token to retrieve the next page of results."),
        model::field(&ListDraftRequest::query, "query").default_value("").description("Search query to filter drafts."));
};

struct SendDraftRequest : handler::BaseRequestModel {
    std::optional<std::string> draft_id;

    static constexpr const char* model_name = "SendDraftRequest";
    static constexpr const char* model_description = "Send draft request model.";
    static constexpr auto fields = model::fields<handler::BaseRequestModel>(
        model::field(&SendDraftRequest::draft_id, "draft_id").not_nullable().description("ID of the draft to send."));
};

struct ModifyDraftRequest : BaseEmailRequest {
    std::optional<std::string> draft_id;

    static constexpr const char* model_name = "ModifyDraftRequest";
    static constexpr const char* model_description = "Update draft request model.";
    static constexpr auto fields = model::fields<BaseEmailRequest>(
        model::field(&ModifyDraftRequest::draft_id, "draft_id").not_nullable().description("ID of the draft to update."));
};

}  // namespace vesk_server_plugins::google_mail::requests
