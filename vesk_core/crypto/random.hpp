#pragma once
// Randomness from OpenSSL's CSPRNG. A failure of the generator throws std::runtime_error
// (never a weak fallback).
#include <cstddef>
#include <string>

namespace vesk_core::crypto {

// Fills `count` bytes at `out`; false when the generator failed.
bool fill_random(unsigned char* out, std::size_t count) noexcept;
std::string random_bytes(std::size_t count);
// `count` random bytes as URL-safe base64 text without padding (43 characters for 32).
std::string random_token(std::size_t count = 32);
// A random (version 4) UUID in its canonical lower-case text form.
std::string random_uuid();

}  // namespace vesk_core::crypto
