#include "vesk_server_plugins/common/helper/master_key_policy.hpp"

#include "vesk_core/exception.hpp"
#include "vesk_server_plugins/common/helper/header.hpp"
#include "vesk_server_plugins/handler/auth/api_key.hpp"
#include "vesk_server_plugins/handler/header.hpp"

namespace vesk_server_plugins::common::helper {

MasterKeyRule::MasterKeyRule(Grant grant, int status, std::string text)
    : grant_(grant), status_(status), text_(std::move(text)) {}

MasterKeyRule MasterKeyRule::default_credential(int status, std::string text) {
    return MasterKeyRule(Grant::DefaultCredential, status, std::move(text));
}

MasterKeyRule MasterKeyRule::default_credential() { return MasterKeyRule(Grant::DefaultCredential, 0, {}); }

MasterKeyRule MasterKeyRule::server_token() { return MasterKeyRule(Grant::ServerToken, 0, {}); }

MasterKeyRule MasterKeyRule::refusal(int status, std::string text) {
    return MasterKeyRule(Grant::Refusal, status, std::move(text));
}

MasterKeyRule MasterKeyRule::not_a_client() { return refusal(403, std::string(HeaderHelper::NOT_A_CLIENT)); }

void MasterKeyRule::refuse() const {
    // The classes the callers' catch clauses know for these statuses.
    if (status_ == 401) throw vesk_core::UnauthorizedException(text_);
    if (status_ == 403) throw vesk_core::InvalidClientException(text_);
    throw vesk_core::VeskException(text_, status_);
}

MasterKeyPolicy::MasterKeyPolicy(MasterKeyRule rule) : rule_(std::move(rule)) {}

MasterKeyPolicy::Credential MasterKeyPolicy::default_credential() const {
    const std::lock_guard lock(mutex_);
    return default_credential_;
}

void MasterKeyPolicy::set_default_credential(Credential credential) {
    const std::lock_guard lock(mutex_);
    default_credential_ = std::move(credential);
}

bool MasterKeyPolicy::is_master_key(const handler::ExposedDefaultHeaders& headers) {
    return handler::auth::ApiKeyAuthenticationSchema::is_whitelisted(headers.x_api_key);
}

std::optional<MasterKeyPolicy::Credential> MasterKeyPolicy::for_master_key(
    const handler::ExposedDefaultHeaders& headers) const {
    if (!is_master_key(headers)) return std::nullopt;
    switch (rule_.grant()) {
        case MasterKeyRule::Grant::Refusal:
            rule_.refuse();
        case MasterKeyRule::Grant::ServerToken:
            return Credential();
        case MasterKeyRule::Grant::DefaultCredential:
            break;
    }
    auto credential = default_credential();
    if (!credential && rule_.refuses()) rule_.refuse();
    return credential;
}

}  // namespace vesk_server_plugins::common::helper
