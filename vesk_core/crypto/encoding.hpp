#pragma once
// Base64 (RFC 4648: standard alphabet with padding, URL-safe alphabet without) and hex.
#include <optional>
#include <string>
#include <string_view>

namespace vesk_core::crypto {

std::string base64_encode(std::string_view bytes);
// Strict: the standard alphabet, complete padding; none for anything else.
std::optional<std::string> base64_decode(std::string_view text);
std::string base64url_encode(std::string_view bytes);  // no padding
std::optional<std::string> base64url_decode(std::string_view text);  // padding optional
std::string hex_encode(std::string_view bytes);  // lower case
std::optional<std::string> hex_decode(std::string_view text);  // either case

}  // namespace vesk_core::crypto
