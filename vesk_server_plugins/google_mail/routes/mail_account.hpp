#pragma once
// The Gmail account a request acts on: its credential and an identifier of that
// account, for what is kept per account (the label statistics). The identifier is the
// linked integration's user identifier, or for a master key a digest of the default
// credential (never a token itself), so it changes when the host sets another one.
#include <functional>
#include <memory>
#include <string>

#include "vesk_server_plugins/google/auth/auth.hpp"
#include "vesk_server_plugins/handler/header.hpp"

namespace vesk_server_plugins::google_mail::routes {

struct MailAccount {
    std::shared_ptr<const google::auth::GoogleCredentials> credentials;
    std::string id;
};

using GetMailAccount = std::function<MailAccount(const handler::ExposedDefaultHeaders& headers)>;

}  // namespace vesk_server_plugins::google_mail::routes
