#pragma once
// Errors of Google's endpoints, carrying what Google said.
//
// GoogleApiError: an API answered an error status. Its own status is Google's for a
// 4xx answer (the caller asked for something Google refuses: 404 stays 404) and 502
// for anything else (Google failed, not the caller).
//
// GoogleAuthError: the token endpoint refused a grant (a code, a refresh token, a
// service-account assertion) or could not be used. A grant Google refused (its 4xx
// answer) is 401: the linked account must be authorised again; anything else is 502.
//
// What Google said is relayed hidden and cut (vesk_core::redaction::relayed_outside_text): a
// message of any length makes an answer and a log line of bounded size.
//
// Neither message ever holds a token, a secret or a signed assertion. Neither error's
// log text (vesk_core/log/log_text.hpp) quotes Google's answer: an API error is logged
// by its status, a refused grant by its status, registered `error` code and the
// `error_description` without the grant's secrets.
#include <optional>
#include <string>

#include "vesk_core/exception.hpp"
#include "vesk_core/http_client/http_client.hpp"
#include "vesk_core/redaction/known_secrets.hpp"
#include "vesk_core/log/log_text.hpp"

namespace vesk_server_plugins::google::oauth {

class GoogleApiError : public vesk_core::VeskException, public vesk_core::log::LoggedAs {
public:
    GoogleApiError(long google_status, std::string google_message, std::string reason = {});

    // Builds the error from an error answer of a Google API ({"error": {"code",
    // "message", "status", "errors": [{"reason"}]}}, or an OAuth-style answer, or text).
    static GoogleApiError from_response(const vesk_core::http_client::HttpResponse& response);

    long google_status() const noexcept { return google_status_; }
    const std::string& google_message() const noexcept { return google_message_; }
    // Google's status name or first error reason ("NOT_FOUND", "notFound"), or empty.
    const std::string& reason() const noexcept { return reason_; }

private:
    long google_status_;
    std::string google_message_;
    std::string reason_;
};

class GoogleAuthError : public vesk_core::VeskException, public vesk_core::log::LoggedAs {
public:
    GoogleAuthError(std::string message, int status, std::string error_code = {}, std::string log_text = {});

    // Builds the error from an error answer of the token endpoint ({"error",
    // "error_description"}); `what` names the grant ("Token refresh"), `secrets` are
    // those the grant's request carried.
    static GoogleAuthError from_token_response(const std::string& what,
                                               const vesk_core::http_client::HttpResponse& response,
                                               const vesk_core::redaction::KnownSecrets& secrets);

    // The OAuth error code Google sent ("invalid_grant"), or empty.
    const std::string& oauth_error() const noexcept { return oauth_error_; }

private:
    std::string oauth_error_;
};

// A token answer whose access token is absent, null or empty (502). It may still carry a
// rotated refresh token, which replaces the one sent: that one is spent.
class GrantWithoutAccessToken : public GoogleAuthError {
public:
    GrantWithoutAccessToken(std::string message, std::optional<std::string> refresh_token)
        : GoogleAuthError(std::move(message), 502), refresh_token_(std::move(refresh_token)) {}
    const std::optional<std::string>& refresh_token() const noexcept { return refresh_token_; }

private:
    std::optional<std::string> refresh_token_;
};

}  // namespace vesk_server_plugins::google::oauth
