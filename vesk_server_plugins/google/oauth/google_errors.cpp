/*
 * Turns failed Google answers into exceptions, one kind for API calls and one for the token
 * endpoint. Each factory reads what it can from the JSON body and falls back to the status or the
 * body text when the body is of no use. Google's wording passes through relayed_outside_text
 * before it enters the exception's message, while a separate text is handed to LoggedAs.
 */
#include "vesk_server_plugins/google/oauth/google_errors.hpp"

#include "vesk_core/helpers/json_text_read.hpp"
#include "vesk_core/redaction/outside_text.hpp"
#include "vesk_server_plugins/common/body_excerpt.hpp"
#include "vesk_server_plugins/common/token_refusal.hpp"

namespace vesk_server_plugins::google::oauth {
namespace {

using vesk_core::redaction::relayed_outside_text;

// Client errors keep their status and everything else becomes 502: 404 stays 404, while 503 and an
// unexpected 302 both give 502.
int api_status_for(long google_status) {
    return google_status >= 400 && google_status < 500 ? static_cast<int>(google_status) : 502;
}

std::string api_message(long status, const std::string& message) {
    return "Google API error " + std::to_string(status) + ": " + message;
}

// Unreadable text and JSON that is not an object both give none, so a proxy's HTML page cannot
// replace the real failure with a parsing error.
std::optional<vesk_core::Json> parse_object(const std::string& body) {
    try {
        auto value = vesk_core::helpers::read_json_text(body);
        if (value.is_object()) return value;
    } catch (const vesk_core::helpers::UnreadableJson&) {
    }
    return std::nullopt;
}

// Absent and non-string members both come back empty, which the callers take as "not given".
std::string string_member(const vesk_core::Json& object, const char* name) {
    const auto it = object.find(name);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// The base classes are initialised before the members, so the message is built from google_message
// before it is moved away. The log text holds the status alone.
GoogleApiError::GoogleApiError(long google_status, std::string google_message, std::string reason)
    : VeskException(api_message(google_status, google_message), api_status_for(google_status)),
      LoggedAs("Google API error " + std::to_string(google_status)),
      google_status_(google_status),
      google_message_(std::move(google_message)),
      reason_(std::move(reason)) {}

// Reads two shapes of body: an "error" object with its own message, and the OAuth form in which
// "error" is a code string beside "error_description".
GoogleApiError GoogleApiError::from_response(const vesk_core::http_client::HttpResponse& response) {
    std::string message;
    std::string reason;
    if (const auto body = parse_object(response.body)) {
        const auto error = body->find("error");
        if (error != body->end() && error->is_object()) {
            message = string_member(*error, "message");
            reason = string_member(*error, "status");
            const auto errors = error->find("errors");
            // The "status" member wins; the first entry of "errors" supplies the reason only when
            // there is none. The emptiness test must come before the access to element 0.
            if (reason.empty() && errors != error->end() && errors->is_array() && !errors->empty() &&
                (*errors)[0].is_object()) {
                reason = string_member((*errors)[0], "reason");
            }
        } else if (error != body->end() && error->is_string()) {
            reason = error->get<std::string>();
            message = string_member(*body, "error_description");
            // An OAuth error without a description shows its code as the message, so the code is
            // not lost.
            if (message.empty()) message = reason;
        }
    }
    // Reached for bodies in neither shape and for error objects without a message; an empty body
    // reads "no details".
    if (message.empty()) message = response.body.empty() ? "no details" : common::body_excerpt(response.body);
    return GoogleApiError(response.status, relayed_outside_text(message), std::move(reason));
}

GoogleAuthError::GoogleAuthError(std::string message, int status, std::string error_code, std::string log_text)
    : VeskException(std::move(message), status), LoggedAs(std::move(log_text)), oauth_error_(std::move(error_code)) {}

// With `what` as "Refresh", code "invalid_grant" and description "Expired", the message ends in
// "(invalid_grant: Expired)" if the relay leaves both unchanged. A body without a code gives
// "(status 503)" instead. The known secrets are used for the log text only.
GoogleAuthError GoogleAuthError::from_token_response(const std::string& what,
                                                     const vesk_core::http_client::HttpResponse& response,
                                                     const vesk_core::redaction::KnownSecrets& secrets) {
    std::string code;
    std::string description;
    if (const auto body = parse_object(response.body)) {
        code = string_member(*body, "error");
        description = string_member(*body, "error_description");
    }
    std::string detail = code.empty() ? "status " + std::to_string(response.status) : relayed_outside_text(code);
    if (!description.empty()) detail += ": " + relayed_outside_text(description);
    // Any 4xx is reported as 401, whatever its exact number; a 5xx or other status becomes 502.
    const bool refused = response.status >= 400 && response.status < 500;
    return GoogleAuthError(what + " failed at Google's token endpoint (" + detail + ").", refused ? 401 : 502,
                           std::move(code),
                           what + " failed: " + common::token_refusal_text("Google's token endpoint", response, secrets) +
                               ".");
}

}  // namespace vesk_server_plugins::google::oauth
