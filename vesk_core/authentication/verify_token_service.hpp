#pragma once
// End users' bearer tokens. Each token is bound to the client it was issued for.
#include <string>

namespace vesk_core::authentication {

class VerifyTokenService {
public:
    virtual ~VerifyTokenService() = default;
    // The id (UUID text) of the user behind `token`, when the token exists, has not
    // expired and was issued for the client that owns `api_key`. `token` may be the bare
    // token or "Bearer <token>". Raises UnauthorizedException otherwise.
    virtual std::string verify_token_and_get_user_id(const std::string& api_key, const std::string& token) const = 0;
};

}  // namespace vesk_core::authentication
