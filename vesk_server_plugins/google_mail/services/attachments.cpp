#include "vesk_server_plugins/google_mail/services/attachments.hpp"

namespace vesk_server_plugins::google_mail::services {

GoogleMailAttachmentsService::GoogleMailAttachmentsService(const google::auth::GoogleCredentials& credentials)
    : GoogleMailServiceBase(credentials), attachments_service_(resource("users/me/messages")) {}

Json GoogleMailAttachmentsService::get_attachment(const std::string& message_id, const std::string& attachment_id) const {
    return attachments_service_.get(Json{{"messageId", message_id}, {"id", attachment_id}},
                                    "{messageId}/attachments/{id}");
}

}  // namespace vesk_server_plugins::google_mail::services
