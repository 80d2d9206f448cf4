/*
 * Hands out access tokens and renews them by one of two grants: a refresh token traded at the
 * token endpoint, or an assertion signed with a service account's key. In both classes token()
 * first looks for a token already renewed for the account, then falls back to refresh(), which
 * throws or leaves a token behind. With a TokenRenewal set, grants are passed to it as callbacks
 * and it decides whether they run; without one they run directly. Both keep the result in the
 * object, so later calls to token() start from it.
 */
#include "vesk_server_plugins/google/oauth/credentials.hpp"

#include <stdexcept>

#include "vesk_core/exception.hpp"
#include "vesk_server_plugins/google/oauth/google_errors.hpp"
#include "vesk_server_plugins/google/oauth/token_endpoint.hpp"

namespace vesk_server_plugins::google::oauth {
namespace {

using vesk_core::Json;

// An empty text counts as absent, so a blank stored field fails can_refresh() just as a missing
// one does.
bool present(const std::optional<std::string>& value) { return value.has_value() && !value->empty(); }

std::string join_scopes(const std::vector<std::string>& scopes) {
    std::string out;
    for (const auto& scope : scopes) {
        if (!out.empty()) out.push_back(' ');
        out += scope;
    }
    return out;
}

}  // namespace

UserCredentials::UserCredentials(Fields fields, GoogleAddresses addresses, std::shared_ptr<const TokenRenewal> renewal)
    : Credentials(std::move(addresses)), fields_(std::move(fields)), renewal_(std::move(renewal)) {}

// The flag is set before the lookup, so a miss is not repeated and a token obtained later by
// refresh() is never replaced by another look.
void UserCredentials::adopt_shared_token() {
    if (looked_for_shared_) return;
    looked_for_shared_ = true;
    if (!renewal_ || !present(fields_.refresh_token)) return;
    if (auto token = renewal_->reuse(*fields_.refresh_token)) {
        fields_.token = std::move(token);
        shared_ = true;
    }
}

bool UserCredentials::can_refresh() const {
    return present(fields_.refresh_token) && present(fields_.token_uri) && present(fields_.client_id) &&
           present(fields_.client_secret);
}

std::string UserCredentials::token() {
    adopt_shared_token();
    // Sending a token known to be expired only earns a refusal and a second call.
    const bool expired = renewal_ && !shared_ && fields_.expiry_us && *fields_.expiry_us <= now_unix_us();
    // An expired token that cannot be renewed is still sent, leaving the verdict to Google; only a
    // missing one makes refresh() throw for lack of renewal data.
    if (!present(fields_.token) || (expired && can_refresh())) refresh();
    return *fields_.token;
}

void UserCredentials::refresh() {
    if (!can_refresh()) {
        throw GoogleAuthError(
            "The Google credentials cannot renew the access token: they need a refresh token, the token "
            "endpoint, the client id and the client secret. Link the account again.",
            401);
    }
    // Counts a grant when it is attempted, even if it then fails. When renew() returns another
    // request's token without calling this, the count stays as it was.
    const TokenRenewal::Grant grant_with = [this](const std::string& refresh_token) {
        ++refresh_count_;
        return refresh_access_token(*fields_.token_uri, ClientSecrets{*fields_.client_id, *fields_.client_secret},
                                    refresh_token);
    };
    // The current token goes along as the stale one, so that renew() can tell it from a token
    // another request has obtained meanwhile.
    const auto grant = renewal_ ? renewal_->renew(*fields_.refresh_token, fields_.token, grant_with)
                                : grant_with(*fields_.refresh_token);
    fields_.token = grant.access_token;
    // From here expiry_us no longer matches the token held. Without this flag an old expiry would
    // make every later token() call refresh again.
    shared_ = true;
    // Google may rotate the refresh token; keep the newest one for later refreshes.
    if (present(grant.refresh_token)) fields_.refresh_token = grant.refresh_token;
}

ServiceAccountCredentials::ServiceAccountCredentials(const Json& info, std::vector<std::string> scopes,
                                                     GoogleAddresses addresses)
    : Credentials(std::move(addresses)), scopes_(std::move(scopes)) {
    if (!info.is_object()) {
        throw vesk_core::VeskException("The Google service account key is not a JSON object.", 500);
    }
    std::string missing;
    // Collects the name of each missing, non-string or empty member instead of throwing at once,
    // so one error lists them all: "client_email, private_key".
    const auto text = [&](const char* name) -> std::string {
        const auto it = info.find(name);
        if (it == info.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) {
            if (!missing.empty()) missing += ", ";
            missing += name;
            return {};
        }
        return it->get<std::string>();
    };
    client_email_ = text("client_email");
    token_uri_ = text("token_uri");
    const std::string private_key = text("private_key");
    if (!missing.empty()) {
        throw vesk_core::VeskException("The Google service account key lacks the members: " + missing + ".", 500);
    }
    // Optional, unlike the three members above: without it the assertion simply has no "kid"
    // header.
    if (const auto it = info.find("private_key_id"); it != info.end() && it->is_string()) {
        private_key_id_ = it->get<std::string>();
    }
    // Parsing the key here makes a bad one fail at construction rather than at the first token
    // request. The new exception carries a fixed text, not the signer's.
    try {
        signer_ = std::make_shared<const Rs256Signer>(private_key);
    } catch (const std::invalid_argument&) {
        throw vesk_core::VeskException("The Google service account key's private_key is not a PEM RSA private key.",
                                       500);
    }
}

// The parsed key is shared, not parsed again. Neither the access token nor the TokenRenewal is
// carried over, so share_renewals() must be called on the new object if it is to share tokens.
ServiceAccountCredentials::ServiceAccountCredentials(const ServiceAccountCredentials& other, std::string subject)
    : Credentials(other.addresses()),
      client_email_(other.client_email_),
      private_key_id_(other.private_key_id_),
      token_uri_(other.token_uri_),
      signer_(other.signer_),
      scopes_(other.scopes_),
      subject_(std::move(subject)) {}

std::unique_ptr<ServiceAccountCredentials> ServiceAccountCredentials::with_subject(std::string subject) const {
    return std::make_unique<ServiceAccountCredentials>(*this, std::move(subject));
}

// Issued at 1000, the assertion expires at 4600. The audience is the same token_uri_ that grant()
// posts to.
std::string ServiceAccountCredentials::make_assertion(std::int64_t issued_at) const {
    Json header = Json::object();
    if (!private_key_id_.empty()) header["kid"] = private_key_id_;
    Json claims = {{"iat", issued_at},
                   {"exp", issued_at + kAssertionLifetimeSeconds},
                   {"iss", client_email_},
                   {"aud", token_uri_},
                   {"scope", join_scopes(scopes_)}};
    // Without a subject the account acts as itself: no "sub" claim at all.
    if (!subject_.empty()) claims["sub"] = subject_;
    return signer_->sign_jwt(header, claims);
}

// An empty subject leaves an empty middle line, so the parts keep their places. Scopes are joined
// in the order given: the same scopes in another order make another account text.
std::string ServiceAccountCredentials::account() const {
    return client_email_ + '\n' + subject_ + '\n' + join_scopes(scopes_);
}

// The clock gives microseconds while JWT times are whole seconds: 5,900,000 becomes 5.
TokenGrant ServiceAccountCredentials::grant() const {
    return jwt_bearer_grant(token_uri_, make_assertion(now_unix_us() / 1000000));
}

// A token already held is returned without a look at its age; replacing one that Google refused
// takes a call to refresh().
std::string ServiceAccountCredentials::token() {
    if (!access_token_ && renewal_) access_token_ = renewal_->reuse(account());
    if (!access_token_) refresh();
    return *access_token_;
}

void ServiceAccountCredentials::refresh() {
    if (!renewal_) {
        access_token_ = grant().access_token;
        return;
    }
    // The callback ignores the account text it is given, because grant() builds the assertion from
    // the members that text was made of.
    access_token_ = renewal_->renew(account(), access_token_, [this](const std::string&) { return grant(); }).access_token;
}

}  // namespace vesk_server_plugins::google::oauth
