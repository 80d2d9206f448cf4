#pragma once
// The API-key check: a caller passes with a master key of VESK_WHITELISTED_KEYS (read at
// every check, so a change needs no restart) or with a key the host's client service
// knows. The key is the "X-Api-Key" header, compared exactly as sent.
#include <memory>
#include <string>
#include <vector>

#include "vesk_core/authentication/verify_client_service.hpp"
#include "vesk_server_plugins/handler/auth/schema.hpp"

namespace vesk_server_plugins::handler::auth {

class ApiKeyAuthenticationSchema : public AuthenticationSchema {
public:
    static constexpr const char* HEADER_KEY = "X-Api-Key";

    // Without a client service only master keys pass.
    explicit ApiKeyAuthenticationSchema(std::shared_ptr<const vesk_core::authentication::VerifyClientService> clients = nullptr);

    // The master keys: VESK_WHITELISTED_KEYS split at commas, each trimmed, blanks dropped.
    static std::vector<std::string> whitelisted_keys();
    static bool is_whitelisted(const std::string& key);

    bool is_authenticated(const HttpHeaders& headers, bool only_whitelisted = false) const override;
    void verify_authenticated(const HttpHeaders& headers, bool only_whitelisted = false) const override;

private:
    std::shared_ptr<const vesk_core::authentication::VerifyClientService> clients_;
};

}  // namespace vesk_server_plugins::handler::auth
