#pragma once
// End users, and the issue of their tokens.
#include <optional>
#include <string>

#include "vesk_core/authentication/user_model.hpp"

namespace vesk_core::authentication {

class GetUserService {
public:
    virtual ~GetUserService() = default;

    // The user `user_id`, as seen by the client that owns `api_key`: raises
    // UnauthorizedException for a key of no client and NotFoundException for a user that
    // does not exist or holds no token of that client.
    virtual UserModel get_user(const std::string& api_key, const std::string& user_id) const = 0;
    virtual std::optional<UserModel> get_user_by_id(const std::string& user_id) const = 0;
    virtual std::optional<UserModel> get_user_by_identifier(const std::string& identifier) const = 0;
    // Creates the user `identifier` when it does not exist yet and issues a new token
    // for the client that owns `client_api_key`, valid for `expires_in_seconds` (none:
    // no expiry). Raises UnauthorizedException for a key of no client and ValueError for
    // an empty identifier or a non-positive lifetime.
    virtual IssuedToken issue_token(const std::string& client_api_key, const std::string& identifier,
                                    std::optional<long long> expires_in_seconds) = 0;
};

}  // namespace vesk_core::authentication
