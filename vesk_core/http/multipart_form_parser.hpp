#pragma once
// Reading a multipart/form-data body (RFC 7578) that has arrived whole.
#include <optional>
#include <string>
#include <string_view>

#include "vesk_core/http/request.hpp"

namespace vesk_core::http {

// The boundary parameter of a multipart/form-data content type, or nothing when the
// content type is not multipart/form-data (a form without a boundary gives an empty one).
std::optional<std::string> multipart_boundary(std::string_view content_type);

// The parts of body, or nothing when the body is not a well-formed form: no closing
// delimiter, a part without headers' end or without a form-data name.
std::optional<MultipartForm> parse_multipart_form(std::string_view body, std::string_view boundary);

}  // namespace vesk_core::http
