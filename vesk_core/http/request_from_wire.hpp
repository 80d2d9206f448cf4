#pragma once
// Turns a request read off the wire into the Request endpoints see: the path
// percent-decoded, the query split into decoded pairs, a multipart body into its form.
#include <optional>
#include <string>
#include <string_view>

#include "vesk_core/http/request.hpp"
#include "vesk_core/http/request_parser.hpp"

namespace vesk_core::http {

// Moves wire into request. A multipart body that is not a well-formed form gives a 400
// refusal (the request is then incomplete and must not be dispatched).
std::optional<WireRefusal> fill_request(WireRequest&& wire, Request& request);

}  // namespace vesk_core::http
