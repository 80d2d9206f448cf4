#include "vesk_server_plugins/google_mail/router.hpp"

#include "vesk_core/crypto/hash.hpp"
#include "vesk_server_plugins/common/helper/callers_integration.hpp"
#include "vesk_server_plugins/google/routes/user.hpp"
#include "vesk_server_plugins/google_mail/routes/attachments.hpp"
#include "vesk_server_plugins/google_mail/routes/auto_reply.hpp"
#include "vesk_server_plugins/google_mail/routes/drafts.hpp"
#include "vesk_server_plugins/google_mail/routes/emails.hpp"
#include "vesk_server_plugins/google_mail/routes/labels.hpp"
#include "vesk_server_plugins/google_mail/routes/threads.hpp"

namespace vesk_server_plugins::google_mail {
namespace {

// The default credential's account: its refresh token names the grant (the access
// token alone when there is none), hashed so no token reaches a cache key.
std::string default_account_id(const google::auth::GoogleCredentials& credentials) {
    const std::string secret = credentials.refresh_token().value_or(credentials.get_token());
    return "default:" + vesk_core::crypto::sha256_hex(secret);
}

}  // namespace

// The groups keep nothing themselves: their handlers hold the credential choice (which
// keeps this container alive).
void GoogleMailApiRoutes::init_routes() {
    routes::GoogleMailDraftsRoutes(router_, auth_scheme_getter());
    routes::GoogleMailLabelsRoutes(router_, auth_scheme_getter(), account_getter(), cache_);
    routes::GoogleMailEmailsRoutes(router_, auth_scheme_getter());
    routes::GoogleMailThreadsRoutes(router_, auth_scheme_getter());
    routes::GoogleMailAutoReplyRoutes(router_, auth_scheme_getter());
    routes::GoogleMailAttachmentsRoutes(router_, auth_scheme_getter());
    google::routes::GoogleUserRoutes(router_, auth_scheme_getter(), cache_);
}

routes::MailAccount GoogleMailApiRoutes::get_account(const handler::ExposedDefaultHeaders& headers) const {
    if (auto credentials = master_key_credentials(headers)) {
        std::string id = default_account_id(**credentials);
        return {std::move(*credentials), std::move(id)};
    }
    const auto integration =
        common::helper::callers_integration(header_helper_, *third_party_integration_service_, integration_name_, headers);
    return {credentials_of(integration), integration.user_identifier};
}

routes::GetMailAccount GoogleMailApiRoutes::account_getter() const {
    return [self = std::static_pointer_cast<const GoogleMailApiRoutes>(shared_from_this())](
               const handler::ExposedDefaultHeaders& headers) { return self->get_account(headers); };
}

}  // namespace vesk_server_plugins::google_mail
