#pragma once
// The Gmail users.drafts collection of the mailbox "me". Calls return Gmail's answer
// unchanged and let refusals through. The bodies go out as given: no "From" member is
// added (a Draft has none; the composed message's From header names the sender).
#include <string>

#include "vesk_server_plugins/google_mail/services/attachments.hpp"
#include "vesk_server_plugins/google_mail/services/base.hpp"

namespace vesk_server_plugins::google_mail::services {

class GoogleMailDraftsService : public GoogleMailServiceBase {
public:
    GoogleMailDraftsService(const google::auth::GoogleCredentials& credentials,
                            const GoogleMailAttachmentsService& attachment_service);

    // users.drafts.create with the body without its null members.
    Json create_draft(const Json& params) const;
    // users.drafts.get: {"id", "format"}, a null parameter not sent.
    Json get_draft(const Json& params) const;
    // users.drafts.update with the body without its null members.
    Json modify_draft(const std::string& id, const Json& params) const;
    // users.drafts.list with the non-null parameters.
    Json list_drafts(const Json& params) const;
    // users.drafts.send with the body unchanged ({"id"}): the sent Message.
    Json send_draft(const Json& params) const;
    // users.getProfile of "me".
    Json get_profile() const;

    const GoogleMailAttachmentsService& attachments_service() const noexcept { return attachments_service_; }

private:
    google::oauth::GoogleApiResource drafts_service_;
    google::oauth::GoogleApiResource me_;
    const GoogleMailAttachmentsService& attachments_service_;
};

}  // namespace vesk_server_plugins::google_mail::services
