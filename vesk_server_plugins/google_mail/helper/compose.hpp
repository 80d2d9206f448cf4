#pragma once
// The road a send or draft request takes to Gmail's "raw": address headers checked and
// joined, the sender read from the mailbox profile, the message composed and encoded.
#include <functional>
#include <optional>
#include <string>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/google_mail/requests/drafts.hpp"

namespace vesk_server_plugins::google_mail::helper {

struct ReplyHeaders {
    std::optional<std::string> in_reply_to;
    std::optional<std::string> references;
};

// Checks the request before anything is sent: a malformed address in mail_to, mail_cc
// or mail_bcc ("Invalid email address in <field>: <address>") and an attachment without
// a file name are refused with ValueError. Then reads the sender with `read_profile`
// (its "emailAddress") and answers the composed message as padded base64url text.
std::string composed_raw(const requests::BaseEmailRequest& request, const ReplyHeaders& reply,
                         const std::function<vesk_core::Json()>& read_profile);

}  // namespace vesk_server_plugins::google_mail::helper
