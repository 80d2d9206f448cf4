#pragma once
// The credentials objects that authorise Google API calls (what Google's OAuth 2.0
// client library calls credentials): a user's tokens with the client data to renew
// them, or a service account that obtains its tokens with a signed assertion.
//
// An object belongs to one request or task and is not shared between threads.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/google/oauth/google_addresses.hpp"
#include "vesk_server_plugins/google/oauth/rs256_signer.hpp"
#include "vesk_server_plugins/google/oauth/token_endpoint.hpp"

namespace vesk_server_plugins::google::oauth {

class Credentials {
public:
    explicit Credentials(GoogleAddresses addresses) : addresses_(std::move(addresses)) {}
    virtual ~Credentials() = default;
    Credentials(const Credentials&) = delete;
    Credentials& operator=(const Credentials&) = delete;

    // The access token to send, obtained first when there is none yet. Raises
    // GoogleAuthError when none can be had.
    virtual std::string token() = 0;
    // Whether refresh() can obtain a new access token.
    virtual bool can_refresh() const = 0;
    // Obtains a new access token (GoogleAuthError when Google refuses).
    virtual void refresh() = 0;

    // Where the API calls made with these credentials go.
    const GoogleAddresses& addresses() const noexcept { return addresses_; }

private:
    GoogleAddresses addresses_;
};

// Renewed access tokens shared by the requests of one account (across processes when
// the cache is shared): one grant per expired token, whose token the later requests reuse
// until it expires. The account is known by a text: a user's refresh token, or a service
// account's e-mail, subject and scopes.
class TokenRenewal {
public:
    using Grant = std::function<TokenGrant(const std::string& account)>;
    virtual ~TokenRenewal() = default;
    // A token renewed earlier for the account and not yet expired.
    virtual std::optional<std::string> reuse(const std::string& account) const = 0;
    // The token to use now the current one (`stale`, none when there is none) is refused
    // or expired: one that another request renewed meanwhile, or else `grant`'s, made
    // under the account's lock and kept for the requests after.
    virtual TokenGrant renew(const std::string& account, const std::optional<std::string>& stale,
                             const Grant& grant) const = 0;
};

// A user's credentials: the access token as stored, renewed with the refresh token at
// the token endpoint when Google refuses it. Without a TokenRenewal a renewed token lives
// in this object only; with one, a token renewed for the account is used in place of the
// stored one, and a stored one past its expiry is renewed before it is sent.
class UserCredentials final : public Credentials {
public:
    struct Fields {
        std::optional<std::string> token;
        std::optional<std::string> refresh_token;
        std::optional<std::string> token_uri;
        std::optional<std::string> client_id;
        std::optional<std::string> client_secret;
        // When the stored token expires (microseconds since the epoch), if known.
        std::optional<std::int64_t> expiry_us;
    };

    UserCredentials(Fields fields, GoogleAddresses addresses, std::shared_ptr<const TokenRenewal> renewal = nullptr);

    std::string token() override;
    bool can_refresh() const override;
    void refresh() override;

    const Fields& fields() const noexcept { return fields_; }
    // How many refresh grants this object made.
    int refresh_count() const noexcept { return refresh_count_; }

private:
    // Takes a token renewed earlier for the account, once, before the first use.
    void adopt_shared_token();

    Fields fields_;
    std::shared_ptr<const TokenRenewal> renewal_;
    bool looked_for_shared_ = false;
    bool shared_ = false;  // the token is one renewed for the account, not the stored one
    int refresh_count_ = 0;
};

// A service account's credentials, acting for `subject` through domain-wide delegation
// (an empty subject: the service account itself). Tokens come from the JWT-bearer grant
// with an assertion signed by the account's key, for `scopes`, valid one hour.
class ServiceAccountCredentials final : public Credentials {
public:
    static constexpr std::int64_t kAssertionLifetimeSeconds = 3600;

    // `info` is the JSON key file Google issues ("client_email", "private_key",
    // "token_uri", "private_key_id", ...). Throws vesk_core::VeskException (500) naming
    // the missing or unusable members, never quoting the key.
    ServiceAccountCredentials(const vesk_core::Json& info, std::vector<std::string> scopes, GoogleAddresses addresses);

    // The same account (key, scopes, addresses) acting for `subject`, without a token.
    ServiceAccountCredentials(const ServiceAccountCredentials& other, std::string subject);
    std::unique_ptr<ServiceAccountCredentials> with_subject(std::string subject) const;

    std::string token() override;
    bool can_refresh() const override { return true; }
    void refresh() override;

    const std::string& service_account_email() const noexcept { return client_email_; }
    const std::string& subject() const noexcept { return subject_; }
    const std::vector<std::string>& scopes() const noexcept { return scopes_; }
    const std::string& token_uri() const noexcept { return token_uri_; }

    // The signed assertion for a token request issued at `issued_at` (seconds).
    std::string make_assertion(std::int64_t issued_at) const;

    // Reuse, and renew once for all, the tokens of this account, subject and scopes.
    void share_renewals(std::shared_ptr<const TokenRenewal> renewal) { renewal_ = std::move(renewal); }
    // What the shared tokens are kept under: e-mail, subject and scopes.
    std::string account() const;

private:
    TokenGrant grant() const;

    std::string client_email_;
    std::string private_key_id_;
    std::string token_uri_;
    std::shared_ptr<const Rs256Signer> signer_;
    std::vector<std::string> scopes_;
    std::string subject_;
    std::optional<std::string> access_token_;
    std::shared_ptr<const TokenRenewal> renewal_;
};

}  // namespace vesk_server_plugins::google::oauth
