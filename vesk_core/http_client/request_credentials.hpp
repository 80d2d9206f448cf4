#pragma once
// The credentials an outside request carries, noted with the call that sends it
// (vesk_core/redaction/call_secrets.hpp), so that no text of outside origin gives them
// back to the caller or a log, and no plug-in lists them again: the values of the
// credential headers (Authorization's credential after its scheme, and for Basic the
// id:secret it encodes; X-API-KEY, X-Access-Token and their kin), the request's Basic
// credentials, and the secret fields of a form body (client_secret, refresh_token, code,
// code_verifier, client_assertion, password, a token).
#include "vesk_core/http_client/http_client.hpp"
#include "vesk_core/redaction/call_secrets.hpp"

namespace vesk_core::http_client {

void note_credentials(const HttpRequest& request, redaction::CallSecrets& secrets);

// With the calling thread's call, when it has one.
void note_credentials_with_call(const HttpRequest& request);

}  // namespace vesk_core::http_client
