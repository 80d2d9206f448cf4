#pragma once
// Base64 (RFC 4648: standard alphabet with padding, URL-safe alphabet without) and hex.
#include <optional>
#include <string>
#include <string_view>

namespace vesk_core::crypto {

std::string base64_encode(std::string_view bytes);
// The standard alphabet with padding in lines of 76 characters, each ending with a line
// feed (the MIME body form of RFC 2045 6.8).
std::string base64_encode_mime_lines(std::string_view bytes);
// Strict: the standard alphabet, complete padding; none for anything else.
std::optional<std::string> base64_decode(std::string_view text);
std::string base64url_encode(std::string_view bytes);  // no padding
std::optional<std::string> base64url_decode(std::string_view text);  // padding optional
// The URL-safe alphabet with "=" padding kept (Gmail's "raw", OAuth2 states).
std::string base64url_encode_padded(std::string_view bytes);
// Strict reverse of base64url_encode_padded: complete padding, only the URL-safe
// alphabet.
std::optional<std::string> base64url_decode_padded(std::string_view text);
// The lenient reading of base64url that mail bodies get: "+" and "/" count as "-" and
// "_", other ASCII outside the alphabet (line breaks, blanks) is skipped, and the text
// must end in whole four-character groups, padding included. Decoding stops at the
// first group that holds padding; what follows is ignored. None for a text that does
// not come out whole, and for any byte outside ASCII, which is not base64 text at all.
std::optional<std::string> base64url_decode_lenient(std::string_view text);
std::string hex_encode(std::string_view bytes);  // lower case
std::optional<std::string> hex_decode(std::string_view text);  // either case

}  // namespace vesk_core::crypto
