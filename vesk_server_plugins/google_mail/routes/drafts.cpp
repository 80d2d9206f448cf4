#include "vesk_server_plugins/google_mail/routes/drafts.hpp"

#include "vesk_server_plugins/common/route_doc.hpp"
#include "vesk_server_plugins/google/routes/service_route.hpp"
#include "vesk_server_plugins/google_mail/helper/drafts.hpp"
#include "vesk_server_plugins/google_mail/responses/drafts.hpp"

namespace vesk_server_plugins::google_mail::routes {
namespace {

using google::routes::service_route;

// The drafts wrapper with the attachments wrapper it is built on, made per request.
struct DraftServices {
    explicit DraftServices(const google::auth::GoogleCredentials& credentials)
        : attachments(credentials), drafts(credentials, attachments) {}
    DraftServices(const DraftServices&) = delete;
    DraftServices& operator=(const DraftServices&) = delete;
    operator const services::GoogleMailDraftsService&() const noexcept { return drafts; }

    services::GoogleMailAttachmentsService attachments;
    services::GoogleMailDraftsService drafts;
};

std::string draft_route_doc(std::string_view summary, std::vector<std::string_view> notes = {}) {
    return common::route_doc(summary, {common::kRequestArgument, common::kHttpHeadersArgument}, std::move(notes));
}

}  // namespace

GoogleMailDraftsRoutes::GoogleMailDraftsRoutes(handler::Router& router, google::routes::GetAuthScheme get_auth_scheme) {
    router.post("/create_draft")(service_route<responses::DraftResponse, requests::CreateDraftRequest, DraftServices>(
        "create_draft",
        draft_route_doc("Create a new draft.", {"Note: To create a draft, you need to provide either the recipient's",
                                                "email address, subject, or the body of the email."}),
        get_auth_scheme, &helper::create_draft));
    router.post("/list_drafts")(service_route<responses::ListDraftResponse, requests::ListDraftRequest, DraftServices>(
        "list_drafts", draft_route_doc("List drafts in the user's mailbox."), get_auth_scheme, &helper::list_drafts));
    router.post("/send_draft")(service_route<responses::SendDraftResponse, requests::SendDraftRequest, DraftServices>(
        "send_draft",
        draft_route_doc("Send a draft.",
                        {"Note: To send a draft, the draft should be have a valid Recipient Email Address."}),
        get_auth_scheme, &helper::send_draft));
    router.post("/get_draft")(service_route<responses::GetDraftResponse, requests::GetDraftRequest, DraftServices>(
        "get_draft", draft_route_doc("Get a draft."), get_auth_scheme, &helper::get_draft));
    router.post("/modify_draft")(service_route<responses::ModifyDraftResponse, requests::ModifyDraftRequest, DraftServices>(
        "modify_draft", draft_route_doc("Update a draft."), get_auth_scheme, &helper::modify_draft));
}

}  // namespace vesk_server_plugins::google_mail::routes
