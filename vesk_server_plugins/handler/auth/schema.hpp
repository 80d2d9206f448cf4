#pragma once
// The interface of an inbound authentication check.
#include "vesk_server_plugins/handler/header.hpp"

namespace vesk_server_plugins::handler::auth {

class AuthenticationSchema {
public:
    virtual ~AuthenticationSchema() = default;
    // Whether the caller behind the headers may use the route; with only_whitelisted
    // only the server's master keys count.
    virtual bool is_authenticated(const HttpHeaders& headers, bool only_whitelisted = false) const = 0;
    // Throws vesk_core::UnauthorizedException when is_authenticated says no.
    virtual void verify_authenticated(const HttpHeaders& headers, bool only_whitelisted = false) const = 0;
};

}  // namespace vesk_server_plugins::handler::auth
