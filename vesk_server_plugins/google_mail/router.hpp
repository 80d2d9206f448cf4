#pragma once
// The Gmail routes container: the Google base's credential choice for connector
// "google_mail", the six Gmail route groups (drafts, labels, emails, threads,
// auto-reply, attachments) and, last, POST /userinfo with this container's own choice,
// so the profile answered is that of the Gmail account the other routes use.
#include "vesk_server_plugins/google/router.hpp"
#include "vesk_server_plugins/google_mail/routes/mail_account.hpp"

namespace vesk_server_plugins::google_mail {

class GoogleMailApiRoutes : public google::GoogleApiRoutes {
public:
    static constexpr const char* INTEGRATION_NAME = "google_mail";

    template <class... Args>
    explicit GoogleMailApiRoutes(Args&&... args) : GoogleApiRoutes(std::forward<Args>(args)...) {
        integration_name_ = INTEGRATION_NAME;
    }

    // The request's credential, as get_auth_scheme chooses it, with its account's
    // identifier (routes/mail_account.hpp).
    routes::MailAccount get_account(const handler::ExposedDefaultHeaders& headers) const;
    // get_account as route groups take it; it keeps this container alive.
    routes::GetMailAccount account_getter() const;

protected:
    void init_routes() override;
};

}  // namespace vesk_server_plugins::google_mail
