#include "vesk_server_plugins/google/auth/shared_renewal.hpp"

#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/crypto/hash.hpp"
#include "vesk_core/log/log.hpp"
#include "vesk_core/log/log_text.hpp"
#include "vesk_server_plugins/common/sealed_hand_off.hpp"
#include "vesk_server_plugins/common/single_refresh.hpp"
#include "vesk_server_plugins/google/oauth/google_errors.hpp"

namespace vesk_server_plugins::google::auth {
namespace {

constexpr std::string_view kRenewedTokenSealLabel = "google-renewed-access-token";
constexpr const char* kRenewalWhat = "the Google account";

std::string digest_of(const std::string& account) { return vesk_core::crypto::sha256_hex(account); }

std::string cache_key_of(const std::string& account) {
    return vesk_core::cache::CacheService::build_key("google-access-token", digest_of(account));
}

std::shared_ptr<spdlog::logger> renewal_logger() { return vesk_core::log::get("google.renewal"); }

}  // namespace

SharedTokenRenewal::SharedTokenRenewal(std::shared_ptr<const common::SingleRefresh> single_refresh,
                                       std::shared_ptr<vesk_core::cache::CacheService> cache,
                                       std::shared_ptr<const vesk_core::ConfigService> config, KeepRotated keep_rotated)
    : single_refresh_(std::move(single_refresh)),
      cache_(std::move(cache)),
      config_(std::move(config)),
      keep_rotated_(std::move(keep_rotated)) {}

std::string SharedTokenRenewal::lock_name(const std::string& account) {
    return "google-refresh-lock-" + digest_of(account);
}

std::optional<std::string> SharedTokenRenewal::reuse(const std::string& account) const {
    if (!cache_ || !config_) return std::nullopt;
    try {
        return common::load_sealed_hand_off(*cache_, *config_, cache_key_of(account), kRenewedTokenSealLabel);
    } catch (const common::CredentialHandOffError&) {
        return std::nullopt;  // none kept, or expired
    } catch (const std::exception& error) {
        renewal_logger()->warn("A renewed Google access token could not be read from the cache: {}", vesk_core::log::log_text_of(error));
        return std::nullopt;
    }
}

void SharedTokenRenewal::keep(const std::string& account, const oauth::TokenGrant& grant) const {
    if (!cache_ || !config_ || !grant.expiry_us) return;
    const auto left = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::microseconds(*grant.expiry_us - oauth::now_unix_us())) -
                      kMargin;
    if (left < std::chrono::seconds(1)) return;
    try {
        common::save_sealed_hand_off(*cache_, *config_, cache_key_of(account), grant.access_token, left,
                                     kRenewedTokenSealLabel);
    } catch (const std::exception& error) {
        renewal_logger()->warn("A renewed Google access token could not be kept in the cache: {}", vesk_core::log::log_text_of(error));
    }
}

void SharedTokenRenewal::forget(const std::string& account) const {
    if (!cache_) return;
    try {
        cache_->delete_key(cache_key_of(account));
    } catch (const std::exception& error) {
        renewal_logger()->warn("A renewed Google access token could not be dropped from the cache: {}", vesk_core::log::log_text_of(error));
    }
}

oauth::TokenGrant SharedTokenRenewal::renew(const std::string& account, const std::optional<std::string>& stale,
                                            const Grant& grant) const {
    oauth::TokenGrant out;
    const auto settled = [&] {
        auto token = reuse(account);
        if (!token || (stale && *token == *stale)) return false;
        out.access_token = std::move(*token);
        return true;
    };
    const auto rotate = [&](const std::optional<std::string>& rotated) {
        if (rotated && !rotated->empty() && *rotated != account && keep_rotated_) keep_rotated_(account, *rotated);
    };
    const auto renew_now = [&] {
        try {
            out = grant(account);
        } catch (const oauth::GrantWithoutAccessToken& error) {
            // Nothing to reuse: the next request renews again, with a rotated refresh token.
            rotate(error.refresh_token());
            forget(account);
            throw;
        }
        rotate(out.refresh_token);
        keep(account, out);
        // Requests that read the record after the rotation know the account by its new token.
        if (out.refresh_token && !out.refresh_token->empty() && *out.refresh_token != account) {
            keep(*out.refresh_token, out);
        }
    };
    if (!single_refresh_) {
        if (!settled()) renew_now();
        return out;
    }
    single_refresh_->run_for(lock_name(account), kRenewalWhat, settled, renew_now);
    return out;
}

}  // namespace vesk_server_plugins::google::auth
