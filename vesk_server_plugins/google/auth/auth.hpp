#pragma once
// The credential of one Google request made for a user's linked account: the stored
// access token, refresh token and expiry, with the configuration from which the client
// settings are read at each use. get_credentials() makes the credentials object that
// authorises API calls (it renews the access token with the refresh token when Google
// refuses it); to_json()/from_json() carry a credential to task-queue workers.
//
// The JSON form, on one line with ", " and ": ", non-ASCII as \u escapes:
//   {"type": "GoogleCredentials", "token": ..., "refresh_token": ..., "expiry": ...,
//    "config_data": {"GOOGLE_TOKEN_URI": ..., "GOOGLE_CLIENT_ID": ...}}
// "expiry" is written in Asia/Jakarta time (+07:00, which has had no daylight saving
// time since 1964, so a fixed offset is exact), microseconds only when not zero. The
// form never holds the client secret. Readers take "token", "refresh_token" and
// "expiry" and ignore "config_data".
//
// It is also an AuthenticationScheme, so a host can hand a Google credential to a
// Google plug-in as its default credential for master-key callers.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "vesk_core/config/config_service.hpp"
#include "vesk_server_plugins/auth/scheme.hpp"
#include "vesk_server_plugins/google/oauth/credentials.hpp"

namespace vesk_server_plugins::google::auth {

inline constexpr const char* kClientIdKey = "GOOGLE_CLIENT_ID";
inline constexpr const char* kClientSecretKey = "GOOGLE_CLIENT_SECRET";

class GoogleCredentials : public vesk_server_plugins::auth::AuthenticationScheme {
public:
    static constexpr std::string_view kTypeName = "GoogleCredentials";
    static constexpr const char* TIMEZONE = "Asia/Jakarta";
    static constexpr int kTimezoneOffsetMinutes = 7 * 60;

    // `expiry` is ISO 8601 text or none: a date, or a date and time with an optional
    // fraction and UTC offset ("Z" is UTC); a text without offset is a UTC time, as the
    // stored integrations write it. A text that is not ISO 8601 throws
    // std::invalid_argument. The tokens are taken as they are.
    GoogleCredentials(std::optional<std::string> token, std::optional<std::string> refresh_token,
                      std::optional<std::string> expiry, std::shared_ptr<const vesk_core::ConfigService> config);

    const std::optional<std::string>& token() const noexcept { return token_; }
    const std::optional<std::string>& refresh_token() const noexcept { return refresh_token_; }
    // The expiry as microseconds since the epoch, or none.
    const std::optional<std::int64_t>& expiry() const noexcept { return expiry_us_; }
    // The expiry as held: ISO text at +07:00, or none.
    std::optional<std::string> expiry_text() const;
    const std::shared_ptr<const vesk_core::ConfigService>& config() const noexcept { return config_; }

    // A new credentials object from the tokens and, read now, GOOGLE_TOKEN_URI,
    // GOOGLE_CLIENT_ID and GOOGLE_CLIENT_SECRET. Nothing is validated here; a missing
    // value shows when a call needs it.
    virtual std::shared_ptr<oauth::Credentials> get_credentials() const;

    // Lets the credentials objects made from now on reuse, and renew once for all, the
    // account's renewed tokens (auth/shared_renewal.hpp). Not part of the JSON form.
    void share_renewals(std::shared_ptr<const oauth::TokenRenewal> renewal) { renewal_ = std::move(renewal); }
    const std::shared_ptr<const oauth::TokenRenewal>& renewal() const noexcept { return renewal_; }

    std::string to_json() const override;
    std::string get_token() const override;
    vesk_server_plugins::auth::Headers to_headers() const override;

    // A GoogleCredentials, or a ServiceAccountGoogleCredentials when "type" names that
    // class exactly. The user form needs "token", "refresh_token" and "expiry" (each
    // may be null): a missing member throws std::invalid_argument naming it, as does
    // text that is not a JSON object.
    static std::shared_ptr<const GoogleCredentials> from_json(std::string_view json_str,
                                                              std::shared_ptr<const vesk_core::ConfigService> config);

protected:
    // For the service-account credential, which holds no user tokens.
    struct NoUserTokens {};
    explicit GoogleCredentials(NoUserTokens) {}

private:
    std::optional<std::string> token_;
    std::optional<std::string> refresh_token_;
    std::optional<std::int64_t> expiry_us_;
    std::shared_ptr<const vesk_core::ConfigService> config_;
    std::shared_ptr<const oauth::TokenRenewal> renewal_;
};

// Reads an expiry text as the constructor does: microseconds since the epoch.
std::int64_t parse_expiry(std::string_view text);

}  // namespace vesk_server_plugins::google::auth
