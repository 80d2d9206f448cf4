#pragma once
// An end user of the platform, known by an identifier (an e-mail address or a login).
#include <optional>
#include <string>

#include "vesk_core/helpers/json_types.hpp"

namespace vesk_core::authentication {

struct UserModel {
    std::string id;  // UUID text
    std::string identifier;
    std::string created_at;  // ISO 8601, UTC

    Json to_json() const;
    bool operator==(const UserModel&) const = default;
};

// What issuing a token gives: the user, the bearer token (shown this once; the store
// keeps only its hash) and its expiry as Unix seconds, if any.
struct IssuedToken {
    UserModel user;
    std::string token;
    std::optional<long long> expires_at;
};

}  // namespace vesk_core::authentication
