#pragma once
// Authenticated encryption of values at rest: AES-256-GCM with a random 12-byte nonce per
// value. Sealed text: "v1:" + base64(nonce | ciphertext | 16-byte tag). The associated
// data binds a sealed value to its place (a record id), so a value copied into another
// row does not open there.
#include <stdexcept>
#include <string>
#include <string_view>

namespace vesk_core::crypto {

// The value is not ours to open: wrong key, damaged text, other place or unknown format.
class DecryptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SecretBox {
public:
    static constexpr std::size_t kKeySize = 32;
    // Throws std::invalid_argument unless `key` holds exactly 32 bytes.
    explicit SecretBox(std::string key);
    ~SecretBox();
    SecretBox(const SecretBox&) = delete;
    SecretBox& operator=(const SecretBox&) = delete;

    std::string seal(std::string_view plaintext, std::string_view associated_data) const;
    // Throws DecryptError; its message never holds the key or any plaintext.
    std::string open(std::string_view sealed, std::string_view associated_data) const;

private:
    std::string key_;
};

}  // namespace vesk_core::crypto
