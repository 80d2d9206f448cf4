#include "vesk_server_plugins/google_mail/helper/drafts.hpp"

#include "vesk_core/exception.hpp"
#include "vesk_server_plugins/google_mail/helper/common.hpp"
#include "vesk_server_plugins/google_mail/helper/compose.hpp"

namespace vesk_server_plugins::google_mail::helper {

using vesk_core::Json;

namespace {

// Recipients in mail_cc or mail_bcc alone, or attachments alone, are no content.
bool check_required(const requests::BaseEmailRequest& request) {
    return (request.mail_to && !request.mail_to->empty()) || (request.mail_subject && !request.mail_subject->empty()) ||
           (request.mail_body && !request.mail_body->empty());
}

// {"message": {"raw": ...}}; drafts never carry reply headers.
Json draft_body(const requests::BaseEmailRequest& request, const GoogleMailDraftsService& service) {
    if (!check_required(request)) {
        throw vesk_core::ValueError("A field is required. Try to fill in the mail_to, mail_subject, or mail_body field.");
    }
    return Json{{"message", {{"raw", composed_raw(request, ReplyHeaders{}, [&] { return service.get_profile(); })}}}};
}

}  // namespace

Json create_draft(const requests::CreateDraftRequest& request, const GoogleMailDraftsService& service) {
    return guarded([&] { return service.create_draft(draft_body(request, service)); });
}

Json modify_draft(const requests::ModifyDraftRequest& request, const GoogleMailDraftsService& service) {
    return guarded([&] {
        const std::string& id = required_path_id(request.draft_id, "draft_id");
        return service.modify_draft(id, draft_body(request, service));
    });
}

Json list_drafts(const requests::ListDraftRequest& request, const GoogleMailDraftsService& service) {
    return service.list_drafts(Json{{"includeSpamTrash", json_or_null(request.include_spam_trash)},
                                    {"maxResults", json_or_null(request.max_results)},
                                    {"pageToken", json_or_null(request.page_token)},
                                    {"q", json_or_null(request.query)}});
}

Json send_draft(const requests::SendDraftRequest& request, const GoogleMailDraftsService& service) {
    return service.send_draft(Json{{"id", required_id(request.draft_id, "draft_id")}});
}

Json get_draft(const requests::GetDraftRequest& request, const GoogleMailDraftsService& service) {
    Json answer = service.get_draft(
        Json{{"id", required_path_id(request.draft_id, "draft_id")}, {"format", json_or_null(request.format)}});
    if (request.decode.value_or(false) && !answer.empty()) return decode_email_body(answer);
    return answer;
}

}  // namespace vesk_server_plugins::google_mail::helper
