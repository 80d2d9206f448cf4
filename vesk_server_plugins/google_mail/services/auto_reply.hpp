#pragma once
// The vacation responder of the mailbox "me" (users.settings getVacation /
// updateVacation). Answers pass through unchanged; refusals propagate.
#include "vesk_server_plugins/google_mail/services/base.hpp"

namespace vesk_server_plugins::google_mail::services {

class GoogleMailAutoReplyService : public GoogleMailServiceBase {
public:
    explicit GoogleMailAutoReplyService(const google::auth::GoogleCredentials& credentials);

    Json get_auto_reply() const;
    // updateVacation with `params` without its null top-level members.
    Json set_auto_reply(const Json& params) const;

private:
    google::oauth::GoogleApiResource auto_reply_service_;
};

}  // namespace vesk_server_plugins::google_mail::services
