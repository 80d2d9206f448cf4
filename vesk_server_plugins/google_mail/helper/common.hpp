#pragma once
// Common helper functions for Google Mail operations.
#include <optional>
#include <string>

#include "vesk_core/helpers/json_types.hpp"

namespace vesk_server_plugins::google_mail::helper {

// Decode base64-encoded email body content recursively: a copy of a Gmail answer
// (message, draft or thread) in which every text "raw" member, and every text "data"
// member of a "body" mapping, holds the UTF-8 text it encodes. A value that does not
// decode (bad padding, binary bytes, characters outside ASCII) stays as it was. The
// input is not changed.
vesk_core::Json decode_email_body(const vesk_core::Json& response);

// "An error occurred: " and the failure's text, as a ValueError with the failure
// nested as its cause, logged as the prefix and the failure's log text
// (vesk_core/log/log_text.hpp); called inside a catch block. A refused request field
// (RequestValidationError) is rethrown as it is: its 422 names the field; so are a server
// without room (ServerBusy, 503), a write Gmail may have carried out before its
// connection closed (ClosedBeforeAnswer, 502) and a success without the resource asked
// for (AnswerWithoutContent, 502).
[[noreturn]] void rethrow_wrapped(const char* prefix = "An error occurred: ");

// Runs `work`, replacing any failure by the wrapped error.
template <class Work>
auto guarded(Work&& work, const char* prefix = "An error occurred: ") -> decltype(work()) {
    try {
        return work();
    } catch (...) {
        rethrow_wrapped(prefix);
    }
}

// An optional request value as a Gmail parameter or body member: JSON null when unset.
template <class T>
vesk_core::Json json_or_null(const std::optional<T>& value) {
    return value ? vesk_core::Json(*value) : vesk_core::Json(nullptr);
}

// The id a Gmail call needs; a missing or empty one is refused (ValueError, 400)
// instead of calling Gmail without it.
const std::string& required_id(const std::optional<std::string>& id, const char* field);
// The same for an id that travels in the path: one that would not stay one segment
// ("." or "..", raw or encoded) is refused too (RequestValidationError, 422 naming
// `field`), which `guarded` passes on unchanged.
const std::string& required_path_id(const std::optional<std::string>& id, const char* field);

}  // namespace vesk_server_plugins::google_mail::helper
