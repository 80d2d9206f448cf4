#pragma once
// The records that document the draft routes' answers in the route catalogue.
#include <string>
#include <vector>

#include "vesk_server_plugins/google_mail/responses/emails.hpp"

namespace vesk_server_plugins::google_mail::responses {

struct DraftResponse {
    std::string id;
    SimpleEmailResponse message;

    static constexpr const char* model_name = "DraftResponse";
    static constexpr const char* model_description = "Google Mail create_draft Response.";
    static constexpr bool plain_record = true;
    static constexpr auto fields = model::fields(
        model::field(&DraftResponse::id, "id").description("The ID of the draft."),
        model::field(&DraftResponse::message, "message").description("The message object containing details of the draft."));
};

struct ListDraftResponse {
    std::vector<DraftResponse> drafts;

    static constexpr const char* model_name = "ListDraftResponse";
    static constexpr const char* model_description = "Google Mail list_drafts Response.";
    static constexpr bool plain_record = true;
    static constexpr auto fields = model::fields(model::field(&ListDraftResponse::drafts, "drafts")
                                                     .default_factory([] { return std::vector<DraftResponse>{}; })
                                                     .description("List of drafts."));
};

struct SendDraftResponse {
    std::string id;
    std::string thread_id;
    std::vector<std::string> label_ids;

    static constexpr const char* model_name = "SendDraftResponse";
    static constexpr const char* model_description = "Google Mail send_draft Response.";
    static constexpr bool plain_record = true;
    static constexpr auto fields = model::fields(
        model::field(&SendDraftResponse::id, "id").description("The ID of the message."),
        model::field(&SendDraftResponse::thread_id, "thread_id").description("The ID of the thread the message belongs to."),
        model::field(&SendDraftResponse::label_ids, "label_ids")
            .default_factory(empty_texts)
            .description("List of labels applied to the message."));
};

struct GetDraftResponse {
    std::string id;
    Emails message;

    static constexpr const char* model_name = "GetDraftResponse";
    static constexpr const char* model_description = "Google Mail get_draft Response.";
    static constexpr bool plain_record = true;
    static constexpr auto fields =
        model::fields(model::field(&GetDraftResponse::id, "id").description("The ID of the draft."),
                      model::field(&GetDraftResponse::message, "message").description("Details of the draft."));
};

struct ModifyDraftResponse {
    std::string id;
    SimpleEmailResponse message;

    static constexpr const char* model_name = "ModifyDraftResponse";
    static constexpr const char* model_description = "Google Mail modify_draft Response.";
    static constexpr bool plain_record = true;
    static constexpr auto fields = model::fields(
        model::field(&ModifyDraftResponse::id, "id").description("The ID of the draft."),
        model::field(&ModifyDraftResponse::message, "message")
            .description("The message object containing details of the modified draft."));
};

}  // namespace vesk_server_plugins::google_mail::responses
