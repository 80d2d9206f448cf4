#pragma once
// The Gmail users.messages.attachments collection: one attachment's body ({"attachmentId",
// "size", "data"} with "data" in base64url), unchanged; refusals pass through.
#include <string>

#include "vesk_server_plugins/google_mail/services/base.hpp"

namespace vesk_server_plugins::google_mail::services {

class GoogleMailAttachmentsService : public GoogleMailServiceBase {
public:
    explicit GoogleMailAttachmentsService(const google::auth::GoogleCredentials& credentials);

    Json get_attachment(const std::string& message_id, const std::string& attachment_id) const;

private:
    google::oauth::GoogleApiResource attachments_service_;
};

}  // namespace vesk_server_plugins::google_mail::services
