/*
 * Builds the text of an outside failure from its status and OAuth members, letting a provider's
 * error code through only when it equals a registered word and its description only after hiding.
 */
#include "vesk_core/redaction/outside_failure.hpp"

#include <array>

#include "vesk_core/redaction/log_line.hpp"

namespace vesk_core::redaction {
namespace {

constexpr std::array<std::string_view, 6> kTokenErrors{"invalid_request",        "invalid_client",
                                                       "invalid_grant",          "unauthorized_client",
                                                       "unsupported_grant_type", "invalid_scope"};
constexpr std::array<std::string_view, 7> kAuthorizationErrors{
    "invalid_request", "unauthorized_client", "access_denied",          "unsupported_response_type",
    "invalid_scope",   "server_error",        "temporarily_unavailable"};

}  // namespace

// The match is exact, case included, so a code with a stray space or capital counts as
// unregistered.
bool is_registered_oauth_error(std::string_view code, OAuthEndpoint endpoint) noexcept {
    const auto registered = [&](const auto& codes) {
        for (const auto word : codes) {
            if (word == code) return true;
        }
        return false;
    };
    // The endpoint decides which list counts: "invalid_grant" is registered for kToken alone,
    // "access_denied" for kAuthorization alone.
    return endpoint == OAuthEndpoint::kToken ? registered(kTokenErrors) : registered(kAuthorizationErrors);
}

std::string oauth_error_text(std::string_view code, OAuthEndpoint endpoint) {
    if (is_registered_oauth_error(code, endpoint)) return "error=" + std::string(code);
    return "an error code that is not one of OAuth's registered codes";
}

std::string outside_failure_text(const OutsideFailure& failure, const KnownSecrets& secrets) {
    std::string text = std::string(failure.road) + " answered " + std::to_string(failure.status);
    // A code that is present but empty still adds the "not one of OAuth's registered codes"
    // clause; without a code the clause is left out, as in "X answered 503".
    if (failure.oauth_error) text += " with " + oauth_error_text(*failure.oauth_error, failure.endpoint);
    if (!failure.error_description.empty()) {
        // Hidden before the line is made one (a secret holding a control character) and
        // after (a quotation with its control characters already blanks).
        text += ": " + secrets.hidden_in(one_log_line(secrets.hidden_in(failure.error_description)));
    }
    return text;
}

}  // namespace vesk_core::redaction
