#pragma once
// The key that encrypts credentials at rest: the setting VESK_SECRET_KEY (32 bytes as
// base64 or hex), or else a key generated once into <data_dir>/secret.key (mode 0600).
#include <string>
#include <string_view>

#include "vesk_core/config/config_service.hpp"

namespace vesk_core::crypto {

// 32 raw bytes. Throws std::runtime_error naming the setting or the file (never the
// key) when the value is not a 32-byte key or the file cannot be read or written.
std::string load_secret_key(const ConfigService& config, const std::string& data_dir);

// A 32-byte key for one purpose, derived from the secret key and a label naming that
// purpose (HMAC-SHA-256 of the label under the key), so values sealed for one use never
// open under another, and the secret key itself never seals anything but its own records.
std::string derive_key(const std::string& secret_key, std::string_view label);

// Parses a key given as base64 (standard or URL-safe) or hex; throws
// std::invalid_argument unless it decodes to exactly 32 bytes.
std::string parse_secret_key(const std::string& text);

}  // namespace vesk_core::crypto
