#include "vesk_server_plugins/google_mail/helper/emails.hpp"

#include "vesk_server_plugins/google_mail/helper/common.hpp"
#include "vesk_server_plugins/google_mail/helper/compose.hpp"

namespace vesk_server_plugins::google_mail::helper {

using vesk_core::Json;

namespace {

std::string trimmed_query(const std::optional<std::string>& query) {
    if (!query) return {};
    const auto first = query->find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos) return {};
    const auto last = query->find_last_not_of(" \t\r\n\f\v");
    return query->substr(first, last - first + 1);
}

}  // namespace

Json send_email(const requests::CreateEmailsRequest& request, const GoogleMailEmailsService& service) {
    return guarded([&] {
        // No top-level "From": a Gmail Message has no such member; the MIME From header
        // carries the profile address.
        Json body{{"raw", composed_raw(request, ReplyHeaders{request.in_reply_to, request.references},
                                       [&] { return service.get_profile(); })}};
        if (request.thread_id && !request.thread_id->empty()) body["threadId"] = *request.thread_id;
        return service.send_email(body);
    });
}

Json list_emails(const requests::ListEmailsRequest& request, const GoogleMailEmailsService& service) {
    return guarded([&] {
        return service.list_emails(Json{{"includeSpamTrash", json_or_null(request.include_spam_trash)},
                                        {"labelIds", json_or_null(request.label_ids)},
                                        {"maxResults", json_or_null(request.max_results)},
                                        {"pageToken", json_or_null(request.page_token)},
                                        {"q", trimmed_query(request.query)}});
    });
}

Json get_email_details(const requests::GetEmailDetailsRequest& request, const GoogleMailEmailsService& service) {
    return guarded([&] {
        Json answer = service.get_email_details(
            required_path_id(request.email_id, "email_id"),
            Json{{"format", json_or_null(request.format)}, {"metadataHeaders", json_or_null(request.metadata_headers)}});
        if (request.decode.value_or(false) && !answer.empty()) return decode_email_body(answer);
        return answer;
    });
}

Json modify_email(const requests::ModifyEmailRequest& request, const GoogleMailEmailsService& service) {
    return guarded([&] {
        return service.modify_email(required_path_id(request.email_id, "email_id"),
                                    Json{{"addLabelIds", json_or_null(request.add_labels)},
                                         {"removeLabelIds", json_or_null(request.remove_labels)}});
    });
}

// A refused delete or trash is an error, as a refused untrash is, never a success that
// carries an "error" member.
Json delete_email(const requests::DeleteEmailRequest& request, const GoogleMailEmailsService& service) {
    return guarded([&] { return service.delete_email(required_path_id(request.email_id, "email_id")); });
}

Json trash_email(const requests::TrashEmailRequest& request, const GoogleMailEmailsService& service) {
    return guarded([&] { return service.trash_email(required_path_id(request.email_id, "email_id")); });
}

Json untrash_email(const requests::UntrashEmailRequest& request, const GoogleMailEmailsService& service) {
    return guarded([&] { return service.untrash_email(required_path_id(request.email_id, "email_id")); });
}

}  // namespace vesk_server_plugins::google_mail::helper
