#pragma once
// The ids that fill the "{name}" pieces of a Google call's path. The client encodes every
// such piece as one segment (vesk_core::http_client::path_segment) and so refuses a
// value that would not stay one, but it knows only Google's parameter name ("fileId");
// these checks run first, where the value's origin is known, so that the refusal names
// what the caller sent or blames the service that answered with it.
#include <string>
#include <string_view>

namespace vesk_server_plugins::google::oauth {

// A caller's value, unchanged; "", ".", ".." or their encoded forms are refused with
// RequestValidationError (422) naming `field`.
const std::string& caller_path_id(std::string_view field, const std::string& value);

// An id that `service` answered with (the member `member` of its answer), unchanged; one
// that cannot be a path segment is OutsideAnswerError (502).
const std::string& answered_path_id(std::string_view service, std::string_view member, const std::string& value);

}  // namespace vesk_server_plugins::google::oauth
