#pragma once
// The renewed Google access tokens of the requests of one account, shared through the
// host cache: every process on the cache renews an expired token once (under the
// account's lock, common/single_refresh.hpp) and the requests after reuse the token.
//
// A renewed token is kept under a digest of the account's text (never the text itself),
// sealed with the host's secret key (common/sealed_hand_off.hpp), for its lifetime less
// kMargin; one without a lifetime, or with less than that left, is not kept. The stored
// integration is not changed, except that a refresh token rotated by Google replaces the
// spent one (keep_rotated), also when the answer held no access token. A cache that fails
// is a cache without the token: the request renews for itself.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "vesk_core/host_fwd.hpp"
#include "vesk_server_plugins/google/oauth/credentials.hpp"

namespace vesk_server_plugins::common {
class SingleRefresh;
}

namespace vesk_server_plugins::google::auth {

class SharedTokenRenewal final : public oauth::TokenRenewal {
public:
    static constexpr std::chrono::seconds kMargin{60};
    // Writes a rotated refresh token where the account keeps it, replacing `spent`.
    using KeepRotated = std::function<void(const std::string& spent, const std::string& rotated)>;

    SharedTokenRenewal(std::shared_ptr<const common::SingleRefresh> single_refresh,
                       std::shared_ptr<vesk_core::cache::CacheService> cache,
                       std::shared_ptr<const vesk_core::ConfigService> config, KeepRotated keep_rotated = nullptr);

    std::optional<std::string> reuse(const std::string& account) const override;
    oauth::TokenGrant renew(const std::string& account, const std::optional<std::string>& stale,
                            const Grant& grant) const override;
    // Drops the token kept for the account (its grant was revoked).
    void forget(const std::string& account) const;

    // The name of the account's renewal lock (removal takes it too).
    static std::string lock_name(const std::string& account);

private:
    void keep(const std::string& account, const oauth::TokenGrant& grant) const;

    std::shared_ptr<const common::SingleRefresh> single_refresh_;
    std::shared_ptr<vesk_core::cache::CacheService> cache_;
    std::shared_ptr<const vesk_core::ConfigService> config_;
    KeepRotated keep_rotated_;
};

}  // namespace vesk_server_plugins::google::auth
