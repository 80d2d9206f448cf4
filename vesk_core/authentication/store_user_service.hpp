#pragma once
// End users and their bearer tokens on the SQL store. A token is 32 random bytes as
// URL-safe text, stored as its SHA-256, bound to one client, with an optional expiry.
// Tokens found are kept in memory for `cache_time_to_live` (zero: not kept); a token is
// never changed or withdrawn, and its expiry is checked on every use.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "vesk_core/authentication/client_aware_service.hpp"
#include "vesk_core/authentication/get_user_service.hpp"
#include "vesk_core/authentication/verify_token_service.hpp"
#include "vesk_core/store/database.hpp"
#include "vesk_core/store/expiring_cache.hpp"

namespace vesk_core::authentication {

class StoreUserService : public VerifyTokenService, public GetUserService {
public:
    StoreUserService(std::shared_ptr<store::Database> database, std::shared_ptr<const ClientAwareService> clients,
                     std::chrono::milliseconds cache_time_to_live = std::chrono::milliseconds::zero());

    std::string verify_token_and_get_user_id(const std::string& api_key, const std::string& token) const override;
    UserModel get_user(const std::string& api_key, const std::string& user_id) const override;
    std::optional<UserModel> get_user_by_id(const std::string& user_id) const override;
    std::optional<UserModel> get_user_by_identifier(const std::string& identifier) const override;
    IssuedToken issue_token(const std::string& client_api_key, const std::string& identifier,
                            std::optional<long long> expires_in_seconds) override;

private:
    struct StoredToken {
        std::string user_id;
        std::string client_id;
        std::optional<long long> expires_at;
    };

    ClientModel client_for(const std::string& api_key) const;
    std::optional<StoredToken> find_token(const std::string& token_hash) const;

    std::shared_ptr<store::Database> database_;
    std::shared_ptr<const ClientAwareService> clients_;
    mutable store::ExpiringCache<StoredToken> tokens_;
};

}  // namespace vesk_core::authentication
