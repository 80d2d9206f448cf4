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

// The key of a start that its store may still refuse: a key file this start made is
// only kept once the store takes the key (keep_generated_key), so a start refused for a
// missing or wrong key leaves no key behind for the next start to be held to.
struct StartKey {
    std::string key;             // 32 raw bytes
    std::string generated_file;  // the key file this start wrote; empty when the key was found
};
// As load_secret_key, without the warning about a generated key (keep_generated_key says it).
StartKey load_start_key(const ConfigService& config, const std::string& data_dir);
// The store took the key: a generated file stays, and the operator is told to keep it.
void keep_generated_key(const StartKey& start);
// The store refused the key: nothing is sealed under a key this start made, so its file goes.
void discard_generated_key(const StartKey& start) noexcept;

// A 32-byte key for one purpose, derived from the secret key and a label naming that
// purpose (HMAC-SHA-256 of the label under the key), so values sealed for one use never
// open under another, and the secret key itself never seals anything but its own records.
std::string derive_key(const std::string& secret_key, std::string_view label);

// Parses a key given as base64 (standard or URL-safe) or hex; throws
// std::invalid_argument unless it decodes to exactly 32 bytes.
std::string parse_secret_key(const std::string& text);

}  // namespace vesk_core::crypto
