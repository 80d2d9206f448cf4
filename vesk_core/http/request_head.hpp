#pragma once
// The request head as the library parsed it, turned into our Request: the method, path,
// query pairs and headers, with the limits and rules every endpoint shares checked first.
//
// - More than `max_headers` header fields: 431 {"detail": "Request Header Fields Too
//   Large"} (VESK_MAX_HEADERS), before anything is copied.
// - A header name that is not an RFC 9110 token ("X-Api-Key :" with a blank before the
//   colon, controls, non-ASCII): 400 {"detail": "Malformed header field name."}. HTTP
//   requires the refusal, and it keeps a misspelt key header from ever being read as one.
// The names the library adds itself (REMOTE_ADDR, REMOTE_PORT, LOCAL_ADDR, LOCAL_PORT)
// are not the client's headers and are left out; the remote address has its own field.
#include <cstddef>
#include <optional>

#include "vesk_core/http/request.hpp"
#include "vesk_core/http/response.hpp"

namespace httplib {
struct Request;
}

namespace vesk_core::http {

// Fills `out` from `in`; returns the refusal instead when the head breaks a rule.
std::optional<Response> copy_request_head(const httplib::Request& in, Request& out, std::size_t max_headers);

}  // namespace vesk_core::http
