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

// A body read as a form: its parts, or why it is none (the detail of its 400).
struct MultipartReading {
    std::optional<MultipartForm> form;
    std::string_view refusal;
};

inline constexpr std::string_view kMalformedForm = "Malformed request body.";
// A part head line holding a CR or LF of its own would let a name or value take in bytes
// of the next line (RFC 9112 2.2), so that the form read and written again reads otherwise.
inline constexpr std::string_view kBareLineBreakInPartHead =
    "Malformed request body: a header line of a form part holds a bare CR or LF.";

// The parts of body, or the refusal when the body is not a well-formed form: no closing
// delimiter, a part without headers' end or without a form-data name, a part head line
// that is not ended by CRLF alone.
MultipartReading parse_multipart_form(std::string_view body, std::string_view boundary);

}  // namespace vesk_core::http
