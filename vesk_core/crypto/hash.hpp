#pragma once
// Digests of high-entropy secrets (API keys, tokens): they are stored and looked up by
// their SHA-256, so a leaked table gives no usable key.
#include <string>
#include <string_view>

namespace vesk_core::crypto {

std::string sha256(std::string_view bytes);      // 32 raw bytes
std::string sha256_hex(std::string_view bytes);  // 64 lower-case hex characters
// HMAC-SHA-256 of `message` under `key`: 32 raw bytes.
std::string hmac_sha256(std::string_view key, std::string_view message);
std::string sha512(std::string_view bytes);      // 64 raw bytes
std::string sha512_hex(std::string_view bytes);  // 128 lower-case hex characters
// Compares in time that depends only on the lengths.
bool constant_time_equals(std::string_view a, std::string_view b);

}  // namespace vesk_core::crypto
