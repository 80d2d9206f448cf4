#include "vesk_server_plugins/google_mail/services/emails.hpp"

namespace vesk_server_plugins::google_mail::services {

GoogleMailEmailsService::GoogleMailEmailsService(const google::auth::GoogleCredentials& credentials)
    : GoogleMailServiceBase(credentials), emails_service_(resource("users/me/messages")), me_(resource("users/me")) {}

Json GoogleMailEmailsService::send_email(const Json& params) const {
    return emails_service_.post(Json::object(), filter_none_params(params), "send");
}

Json GoogleMailEmailsService::list_emails(const Json& params) const { return emails_service_.get(params); }

Json GoogleMailEmailsService::get_email_details(const std::string& message_id, const Json& params) const {
    Json query = params.is_object() ? params : Json::object();
    query["id"] = message_id;
    return emails_service_.get(query, "{id}");
}

Json GoogleMailEmailsService::modify_email(const std::string& email_id, const Json& params) const {
    return emails_service_.post(Json{{"id", email_id}}, params, "{id}/modify");
}

Json GoogleMailEmailsService::delete_email(const std::string& email_id) const {
    emails_service_.del(Json{{"id", email_id}}, "{id}");
    return Json{{"message", "Email with ID " + email_id + " deleted successfully."}, {"email_id", email_id}};
}

Json GoogleMailEmailsService::trash_email(const std::string& email_id) const {
    emails_service_.post_unread(Json{{"id", email_id}}, std::nullopt, "{id}/trash");
    return Json{{"message", "Email with ID " + email_id + " moved to trash successfully."}, {"email_id", email_id}};
}

Json GoogleMailEmailsService::untrash_email(const std::string& email_id) const {
    return emails_service_.post(Json{{"id", email_id}}, std::nullopt, "{id}/untrash");
}

Json GoogleMailEmailsService::get_profile() const { return me_.get(Json::object(), "profile"); }

}  // namespace vesk_server_plugins::google_mail::services
