#pragma once
// The errors every integration plug-in raises when an integration flow fails, and the
// error codes of the OAuth2 callback. Where one of these replaces another error, the
// replaced one is attached as its cause with std::throw_with_nested.
#include <string>
#include <string_view>

#include "vesk_core/exception.hpp"

namespace vesk_server_plugins::common {

enum class VeskOAuth2ErrorEnum { INVALID_REQUEST, INTEGRATION_ERROR, CANCELLED_ERROR, USER_DUPLICATE_ERROR };

// The code sent to the caller ("invalid_request", "integration_error", "cancelled_error",
// "duplicate_user_error").
std::string_view error_code(VeskOAuth2ErrorEnum error) noexcept;
// The member's text form, e.g. "VeskOAuth2ErrorEnum.CANCELLED_ERROR".
std::string to_string(VeskOAuth2ErrorEnum error);

// 302: the browser goes back to the caller's callback URL with the code as the query
// parameter `error` (the HTTP edge does that from callback_url() and error_code()).
class OAuth2CallbackException : public vesk_core::VeskException {
public:
    OAuth2CallbackException(VeskOAuth2ErrorEnum error, std::string callback_url);

    VeskOAuth2ErrorEnum error() const noexcept { return error_; }
    std::optional<std::string> callback_url() const override { return callback_url_; }
    std::optional<std::string> error_code() const override { return std::string(common::error_code(error_)); }

private:
    VeskOAuth2ErrorEnum error_;
    std::string callback_url_;
};

// 400 "invalid_request": an OAuth2 callback whose state is missing, undecodable,
// unknown, expired or already used.
class InvalidOAuth2StateException : public vesk_core::VeskException {
public:
    InvalidOAuth2StateException();
};

// 409: the account is already linked for that connector.
class IntegrationExistsException : public vesk_core::VeskException {
public:
    IntegrationExistsException(std::string_view plugin_name, std::string_view user_id);
};

// 404: no such (or no selected) account for that connector.
class IntegrationDoesNotExistException : public vesk_core::VeskException {
public:
    explicit IntegrationDoesNotExistException(std::string_view plugin_name, std::string_view user_id = "DEFAULT");
};

}  // namespace vesk_server_plugins::common
