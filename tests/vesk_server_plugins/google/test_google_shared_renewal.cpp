// The renewed tokens an account's requests share: kept sealed in the cache for their
// lifetime less a minute, granted again once refused, and a grant without access token
// keeps nothing but the refresh token it rotated.
#include <gtest/gtest.h>

#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_core/crypto/hash.hpp"
#include "vesk_server_plugins/common/refresh_lock.hpp"
#include "vesk_server_plugins/common/single_refresh.hpp"
#include "vesk_server_plugins/google/auth/shared_renewal.hpp"
#include "vesk_server_plugins/google/oauth/google_errors.hpp"

namespace {

namespace oauth = vesk_server_plugins::google::oauth;
using vesk_server_plugins::google::auth::SharedTokenRenewal;

class SharedRenewal : public ::testing::Test {
protected:
    SharedRenewal() {
        config->set_override("VESK_SECRET_KEY", "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    }
    SharedTokenRenewal renewal_with(SharedTokenRenewal::KeepRotated keep = nullptr) {
        return SharedTokenRenewal(std::make_shared<vesk_server_plugins::common::SingleRefresh>(
                                      std::make_shared<vesk_server_plugins::common::IntegrationRefreshLocks>(), cache,
                                      nullptr),
                                  cache, config, std::move(keep));
    }
    static oauth::TokenGrant granted(std::string token, std::int64_t seconds) {
        oauth::TokenGrant grant;
        grant.access_token = std::move(token);
        grant.expiry_us = oauth::now_unix_us() + seconds * 1000000;
        return grant;
    }
    std::shared_ptr<vesk_core::cache::CacheService> cache = vesk_core::cache::CacheService::in_memory();
    std::shared_ptr<vesk_core::ConfigService> config = std::make_shared<vesk_core::ConfigService>();
    int grants = 0;
};

TEST_F(SharedRenewal, ARenewedTokenIsKeptSealedUnderADigestAndGrantedAgainOnceRefused) {
    const auto renewal = renewal_with();
    const auto grant = [&](const std::string&) {
        ++grants;
        return granted("ya29.t" + std::to_string(grants), 3600);
    };
    EXPECT_FALSE(renewal.reuse("1//refresh").has_value());
    EXPECT_EQ(renewal.renew("1//refresh", std::string("ya29.stored"), grant).access_token, "ya29.t1");
    EXPECT_EQ(renewal.reuse("1//refresh"), "ya29.t1");
    EXPECT_FALSE(renewal.reuse("1//other").has_value());
    // Another request that met the stored token's refusal takes the renewed one.
    EXPECT_EQ(renewal.renew("1//refresh", std::string("ya29.stored"), grant).access_token, "ya29.t1");
    EXPECT_EQ(grants, 1);
    // The renewed one refused in its turn: a new grant.
    EXPECT_EQ(renewal.renew("1//refresh", std::string("ya29.t1"), grant).access_token, "ya29.t2");
    EXPECT_EQ(grants, 2);
    // Neither the token nor the refresh token stands in the cache as written.
    const std::string key = vesk_core::cache::CacheService::build_key(
        "google-access-token", vesk_core::crypto::sha256_hex("1//refresh"));
    const auto kept = cache->get(key);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->find("ya29.t2"), std::string::npos);

    // A token with less than the margin left, or no lifetime, is used but not kept.
    const auto short_lived = [&](const std::string&) { return granted("ya29.short", 30); };
    EXPECT_EQ(renewal.renew("1//short", std::nullopt, short_lived).access_token, "ya29.short");
    EXPECT_FALSE(renewal.reuse("1//short").has_value());
}

TEST_F(SharedRenewal, AGrantWithoutAccessTokenKeepsOnlyTheRotatedRefreshToken) {
    std::vector<std::pair<std::string, std::string>> rotations;
    const auto renewal = renewal_with([&](const std::string& spent, const std::string& rotated) {
        rotations.emplace_back(spent, rotated);
    });
    const auto empty = [&](const std::string&) -> oauth::TokenGrant {
        ++grants;
        throw oauth::GrantWithoutAccessToken("no access token", std::string("1//rotated"));
    };
    EXPECT_THROW(renewal.renew("1//refresh", std::nullopt, empty), oauth::GrantWithoutAccessToken);
    EXPECT_EQ(rotations, (std::vector<std::pair<std::string, std::string>>{{"1//refresh", "1//rotated"}}));
    EXPECT_FALSE(renewal.reuse("1//refresh").has_value());
    // The next request renews again, with the rotated token; a rotating grant is kept
    // under both tokens, for requests that read the record before and after.
    const auto rotating = [&](const std::string& refresh) {
        ++grants;
        auto grant = granted("ya29.after", 3600);
        grant.refresh_token = refresh + "-next";
        return grant;
    };
    EXPECT_EQ(renewal.renew("1//rotated", std::nullopt, rotating).access_token, "ya29.after");
    EXPECT_EQ(grants, 2);
    EXPECT_EQ(rotations.back(), std::make_pair(std::string("1//rotated"), std::string("1//rotated-next")));
    EXPECT_EQ(renewal.reuse("1//rotated"), "ya29.after");
    EXPECT_EQ(renewal.reuse("1//rotated-next"), "ya29.after");
}

}  // namespace
