#include "vesk_server_plugins/google_mail/helper/compose.hpp"

#include "vesk_core/crypto/encoding.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_core/helpers/answer_members.hpp"
#include "vesk_server_plugins/google_mail/utils/email.hpp"

namespace vesk_server_plugins::google_mail::helper {

namespace {

// One malformed address refuses the mail instead of silently dropping the whole field.
std::string address_header(const std::optional<std::vector<std::string>>& addresses, const char* field) {
    if (addresses && !addresses->empty()) {
        if (const auto bad = utils::first_invalid_address(*addresses)) {
            throw vesk_core::ValueError(std::string("Invalid email address in ") + field + ": " + *bad);
        }
    }
    return utils::convert_email_to_str(addresses);
}

}  // namespace

std::string composed_raw(const requests::BaseEmailRequest& request, const ReplyHeaders& reply,
                         const std::function<vesk_core::Json()>& read_profile) {
    utils::EmailMessageFields fields;
    fields.mail_to = address_header(request.mail_to, "mail_to");
    fields.mail_cc = address_header(request.mail_cc, "mail_cc");
    fields.mail_bcc = address_header(request.mail_bcc, "mail_bcc");
    if (request.mail_attachments) {
        for (const auto& file : *request.mail_attachments) {
            if (!file.filename() || file.filename()->empty()) {
                throw vesk_core::ValueError("Every attachment needs a file name.");
            }
        }
        fields.mail_attachments = *request.mail_attachments;
    }
    fields.mail_subject = request.mail_subject;
    fields.mail_body = request.mail_body;
    fields.in_reply_to = reply.in_reply_to;
    fields.references = reply.references;
    fields.mail_from = vesk_core::helpers::answered_text(read_profile(), "emailAddress", "Gmail", "the profile");
    return vesk_core::crypto::base64url_encode_padded(utils::set_email_message(fields));
}

}  // namespace vesk_server_plugins::google_mail::helper
