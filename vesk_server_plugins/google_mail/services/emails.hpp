#pragma once
// The Gmail users.messages collection of the mailbox "me". Calls return Gmail's answer
// unchanged and let Gmail's refusals (GoogleApiError) through; delete and trash answer
// a confirmation of their own.
#include <string>

#include "vesk_server_plugins/google_mail/services/base.hpp"

namespace vesk_server_plugins::google_mail::services {

class GoogleMailEmailsService : public GoogleMailServiceBase {
public:
    explicit GoogleMailEmailsService(const google::auth::GoogleCredentials& credentials);

    // users.messages.send with `params` (without its null members) as the Message body.
    Json send_email(const Json& params) const;
    // users.messages.list; a null parameter is not sent.
    Json list_emails(const Json& params) const;
    // users.messages.get; a null parameter is not sent.
    Json get_email_details(const std::string& message_id, const Json& params = Json::object()) const;
    // users.messages.modify with `params` as the body, null members kept.
    Json modify_email(const std::string& email_id, const Json& params) const;
    // users.messages.delete / trash: {"message": "Email with ID <id> ...", "email_id"}.
    Json delete_email(const std::string& email_id) const;
    Json trash_email(const std::string& email_id) const;
    // users.messages.untrash: the restored message.
    Json untrash_email(const std::string& email_id) const;
    // users.getProfile of "me".
    Json get_profile() const;

private:
    google::oauth::GoogleApiResource emails_service_;
    google::oauth::GoogleApiResource me_;
};

}  // namespace vesk_server_plugins::google_mail::services
