#pragma once
// How the fake Gmail reads a raw RFC 5322 message into Gmail's payload tree: each part
// with "partId" ("" for the top, "0", "0.1", ... below), "mimeType", "filename",
// "headers" (decoded values, in order), and "body" {"size", "data" (padded base64url)}
// or, for a part with a file name, {"attachmentId", "size"} with the bytes kept apart.
// Multipart containers have "parts" and a body of size 0. Parsed with GMime, as any
// mail reader would; it never shares code with the composer under test.
#include <functional>
#include <map>
#include <string>

#include "vesk_core/helpers/json_types.hpp"

namespace vesk_test {

struct ParsedMail {
    vesk_core::Json payload;
    std::map<std::string, std::string> attachments;  // attachmentId -> bytes
    std::string snippet;                             // the first text, tags dropped
};

// Throws std::invalid_argument for bytes GMime cannot read as a message.
ParsedMail parse_mail(const std::string& bytes, const std::function<std::string()>& next_attachment_id);

}  // namespace vesk_test
