#pragma once
// What a caller with a master key (an "X-Api-Key" listed in VESK_WHITELISTED_KEYS, read
// at every request) gets from one plug-in. A master key names no client and no user, so
// a plug-in either serves it with a credential of the server's or refuses it:
//
//   default credential  the plug-in's default credential (a host program may replace it;
//                       the next request sees the replacement). While none is set, the
//                       rule's refusal, or, for a rule without one, no credential at all
//                       (the outside service then refuses the call itself).
//   server token        the credential the plug-in uses for every caller; a master key
//                       only skips the check of the caller.
//   refusal             an error with the rule's status and text.
//
// Every plug-in's rule is data, given to its integration base (common/plugin.hpp) when
// it is built; the routes ask the base's MasterKeyPolicy before they look for the
// caller's own integration.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "vesk_server_plugins/auth/scheme_fwd.hpp"

namespace vesk_server_plugins::handler {
struct ExposedDefaultHeaders;
}

namespace vesk_server_plugins::common::helper {

class MasterKeyRule {
public:
    enum class Grant { DefaultCredential, ServerToken, Refusal };

    // The default credential; while none is set, refused with `status` and `text`.
    static MasterKeyRule default_credential(int status, std::string text);
    // The default credential, also while none is set.
    static MasterKeyRule default_credential();
    static MasterKeyRule server_token();
    static MasterKeyRule refusal(int status, std::string text);
    // Refused as a key of no client is: 403 HeaderHelper::NOT_A_CLIENT.
    static MasterKeyRule not_a_client();

    Grant grant() const noexcept { return grant_; }
    // The refusal: of every master-key call (Refusal), or of one while no default
    // credential is set (DefaultCredential); status 0 and no text where there is none.
    int status() const noexcept { return status_; }
    const std::string& text() const noexcept { return text_; }
    bool refuses() const noexcept { return status_ != 0; }

    // Throws the refusal as the host's error of its status (401 UnauthorizedException,
    // 403 InvalidClientException, any other a VeskException).
    [[noreturn]] void refuse() const;

private:
    MasterKeyRule(Grant grant, int status, std::string text);

    Grant grant_;
    int status_;
    std::string text_;
};

class MasterKeyPolicy {
public:
    using Credential = std::shared_ptr<const auth::AuthenticationScheme>;

    explicit MasterKeyPolicy(MasterKeyRule rule);
    MasterKeyPolicy(const MasterKeyPolicy&) = delete;
    MasterKeyPolicy& operator=(const MasterKeyPolicy&) = delete;

    const MasterKeyRule& rule() const noexcept { return rule_; }

    // The plug-in's default credential (null while none is set).
    Credential default_credential() const;
    void set_default_credential(Credential credential);

    static bool is_master_key(const handler::ExposedDefaultHeaders& headers);

    // Nothing for a caller without a master key. For one with, what the rule gives it:
    // the default credential (null under a rule without refusal while none is set), or
    // null under a server token (the plug-in's own credential serves every caller); a
    // refusal is thrown.
    std::optional<Credential> for_master_key(const handler::ExposedDefaultHeaders& headers) const;

private:
    const MasterKeyRule rule_;
    mutable std::mutex mutex_;
    Credential default_credential_;
};

}  // namespace vesk_server_plugins::common::helper
