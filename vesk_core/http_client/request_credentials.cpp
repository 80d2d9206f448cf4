#include "vesk_core/http_client/request_credentials.hpp"

#include <array>
#include <string_view>

#include "vesk_core/crypto/encoding.hpp"
#include "vesk_core/helpers/text.hpp"
#include "vesk_core/redaction/secrets_of_call.hpp"

namespace vesk_core::http_client {
namespace {

constexpr std::array<std::string_view, 9> kCredentialHeaders{
    "x-api-key", "x-access-token", "api-key", "x-auth-token", "private-token",
    "x-goog-api-key", "x-e2b-api-key", "proxy-authorization", "authorization"};

constexpr std::array<std::string_view, 12> kSecretFields{
    "client_secret",  "refresh_token", "code",          "code_verifier", "client_assertion", "assertion",
    "password",       "access_token",  "token",         "id_token",      "subject_token",    "api_key"};

using helpers::iequals;
using helpers::percent_decode;

template <std::size_t N>
bool one_of(std::string_view name, const std::array<std::string_view, N>& names) noexcept {
    for (const auto known : names) {
        if (iequals(name, known)) return true;
    }
    return false;
}

// "Bearer <token>", "token <token>", "Basic <base64 of id:secret>": the credential after
// the scheme is the secret, and a Basic one's password too.
void note_authorization(std::string_view value, redaction::CallSecrets& secrets) {
    const auto blank = value.find(' ');
    if (blank == std::string_view::npos) {
        secrets.note(value);
        return;
    }
    std::string_view credential = value.substr(blank + 1);
    while (!credential.empty() && credential.front() == ' ') credential.remove_prefix(1);
    secrets.note(credential);
    if (!iequals(value.substr(0, blank), "basic")) return;
    if (const auto pair = crypto::base64_decode(credential)) {
        const auto colon = pair->find(':');
        if (colon != std::string::npos) secrets.note_basic(pair->substr(0, colon), pair->substr(colon + 1));
    }
}

bool is_form(const HttpRequest& request) {
    for (const auto& [name, value] : request.headers) {
        if (iequals(name, "content-type")) return value.rfind("application/x-www-form-urlencoded", 0) == 0;
    }
    return false;
}

void note_form_fields(std::string_view body, redaction::CallSecrets& secrets) {
    while (!body.empty()) {
        const auto end = body.find('&');
        const std::string_view field = body.substr(0, end);
        body = end == std::string_view::npos ? std::string_view() : body.substr(end + 1);
        const auto eq = field.find('=');
        if (eq == std::string_view::npos) continue;
        if (one_of(percent_decode(field.substr(0, eq), true), kSecretFields)) {
            secrets.note(percent_decode(field.substr(eq + 1), true));
        }
    }
}

}  // namespace

void note_credentials(const HttpRequest& request, redaction::CallSecrets& secrets) {
    for (const auto& [name, value] : request.headers) {
        if (!one_of(name, kCredentialHeaders)) continue;
        if (iequals(name, "authorization") || iequals(name, "proxy-authorization")) {
            note_authorization(value, secrets);
        } else {
            secrets.note(value);
        }
    }
    if (request.basic_auth) secrets.note_basic(request.basic_auth->first, request.basic_auth->second);
    if (!request.body.empty() && is_form(request)) note_form_fields(request.body, secrets);
}

void note_credentials_with_call(const HttpRequest& request) {
    if (redaction::CallSecrets* secrets = redaction::secrets_of_current_call()) note_credentials(request, *secrets);
}

}  // namespace vesk_core::http_client
